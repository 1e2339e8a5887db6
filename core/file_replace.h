#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

class AnchoredFolder;

// The durable changes of files and folders that crash-safe saving builds
// on. Each passes the fault hook of core/durable_file.h; `error` gets errno
// (EIO for a fault) when one fails. The AnchoredFolder forms act on the
// files of a saved folder and never follow a link there; the path forms
// take the folder of the path as given.

// Writes the bytes to a new file beside the target, flushes it, renames it
// over the target and flushes the folder: afterwards the target holds
// either its old or its new bytes, never a mixture. A replaced file keeps
// its permissions; a new one gets 0644. Under a live ReplaceStaging
// (core/replace_staging.h) the new file is left beside the target for the
// staging's commit point.
bool ReplaceFileAtomically(const AnchoredFolder& folder, std::string_view name,
                           const std::vector<std::string_view>& pieces, int* error = nullptr);
bool ReplaceFileAtomically(const AnchoredFolder& folder, std::string_view name, std::string_view bytes,
                           int* error = nullptr);
bool ReplaceFileAtomically(const std::filesystem::path& target, const std::vector<std::string_view>& pieces,
                           int* error = nullptr);
bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes, int* error = nullptr);

// One file of ReplaceFilesAtomically: its name in the folder and its bytes.
struct FileReplacement {
  std::string_view name;
  std::vector<std::string_view> pieces;
};
// Replaces each file as ReplaceFileAtomically does, flushing the folder
// once for them all: every new file is written and flushed before the
// first rename, so a failed write replaces none of them (a failed rename
// leaves those before it replaced). `failed`, when given, gets the index
// of the file that failed, or files.size() when the folder did.
bool ReplaceFilesAtomically(const AnchoredFolder& folder, const std::vector<FileReplacement>& files,
                            int* error = nullptr, std::size_t* failed = nullptr);
// Whether a file name is one of the temporary files that ReplaceFileAtomically
// writes ("<target>.tmp.<6 characters>"); an interrupted save leaves them.
bool IsReplacementLeftover(std::string_view name);

// Writes the bytes over the file `name` (made when missing, cut to their
// length) and flushes it and the folder. Not atomic: only for a file that
// a journal restores after a crash, or that nothing loads yet. Writing in
// place rather than renaming a new file over it spares freeing the old
// file's blocks, which costs more than the write on some file systems.
bool WriteFileInPlace(const AnchoredFolder& folder, std::string_view name, std::string_view bytes,
                      int* error = nullptr);

// Renames `from` over `to` in the folder (no folder flush).
bool RenameFile(const AnchoredFolder& folder, std::string_view from, std::string_view to, int* error = nullptr);

// Swaps the two files of the folder at one step (no folder flush): each
// name then holds what the other held. False with EINVAL (nothing changed,
// nothing noted) where the file system cannot swap. Asks the fault hook as
// kExchange.
bool ExchangeFiles(const AnchoredFolder& folder, std::string_view first, std::string_view second,
                   int* error = nullptr);

// Removes the file and flushes the folder; a missing file counts as removed.
bool RemoveFileDurably(const AnchoredFolder& folder, std::string_view name, int* error = nullptr);

bool SyncFolder(const AnchoredFolder& folder, int* error = nullptr);
bool SyncFolder(const std::filesystem::path& folder, int* error = nullptr);
