#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

// The durable changes of files and folders that crash-safe saving builds
// on. Each passes the fault hook of core/durable_file.h; `error` gets errno
// (EIO for a fault) when one fails.

// Writes the bytes to a new file beside `target`, flushes it, renames it
// over `target` and flushes the folder: afterwards `target` holds either its
// old or its new bytes, never a mixture.
bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes, int* error = nullptr);
// The same with the file's bytes given as consecutive pieces.
bool ReplaceFileAtomically(const std::filesystem::path& target, const std::vector<std::string_view>& pieces,
                           int* error = nullptr);
// Whether a file name is one of the temporary files that ReplaceFileAtomically
// writes ("<target>.tmp.<6 characters>"); an interrupted save leaves them.
bool IsReplacementLeftover(std::string_view name);

// Renames `from` over `to` (no folder flush).
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, int* error = nullptr);

// Removes the file and flushes the folder; a missing file counts as removed.
bool RemoveFileDurably(const std::filesystem::path& path, int* error = nullptr);

bool SyncFolder(const std::filesystem::path& folder, int* error = nullptr);
