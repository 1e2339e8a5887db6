/*
 * Replaces, renames, swaps and removes files of a folder through an open descriptor of it.
 * ReplaceFilesAtomically works in two passes: it writes and syncs all new contents as temporary
 * files, then renames them over their targets or hands them to staging, and last syncs the folder
 * if it renamed something. The ReplaceFileAtomically forms all end there. WriteFileInPlace instead
 * overwrites the file itself. Failures set the optional `error`, and refused changes also reach
 * the failure note.
 */
#include "core/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "core/anchored_folder.h"
#include "core/durable_file.h"
#include "core/file_failure_note.h"
#include "core/replace_staging.h"
#include "core/save_batch.h"

namespace {

void SetReplaceError(int* error, int value) {
  if (error) *error = value;
}

// A change of `path` that failed.
bool FailChange(int* error, const std::filesystem::path& path, int value) {
  SetReplaceError(error, value);
  NoteFileFailure(path, value);
  return false;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  // A bare name such as "a.txt" has an empty parent, which stands for the current folder.
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// Syncing a file does not make its name durable; new, renamed and removed entries need the folder
// itself flushed. `path` only names the folder to the batch, the hook and the note.
bool SyncOpenFolder(int folder, const std::filesystem::path& path, int* error) {
  if (save_batch::LeavesSyncToBatch(path)) return true;
  if (const FileFault fault = AskFileFaultHook(FileOperation::kSync, path); fault.fail)
    return FailChange(error, path, fault.error);
  if (::fsync(folder) != 0) return FailChange(error, path, errno);
  return true;
}

// Six characters that differ between calls and processes.
std::string UniqueSuffix() {
  static std::atomic<std::uint64_t> calls{0};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The process id and the clock tell processes apart, and the counter tells calls apart within
  // one clock tick. Unsigned overflow merely wraps.
  std::uint64_t value = static_cast<std::uint64_t>(::getpid()) * 1000003u + calls.fetch_add(1) * 7919u +
                        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::string suffix;
  // Base 62, lowest digit first: 63 gives "110000".
  for (int i = 0; i < 6; ++i, value /= 62) suffix += kDigits[value % 62];
  return suffix;
}

// A new temporary file "<name>.tmp.XXXXXX" in the open folder at `path`.
FileDescriptor CreateTemporary(int folder, const std::filesystem::path& path, std::string_view name,
                               std::string& temporary, int* error) {
  // Only a name already taken is tried again; another error ends the loop at once. After 100 taken
  // names the failure is EEXIST.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = std::string(name) + ".tmp." + UniqueSuffix();
    int reason = 0;
    // O_EXCL refuses an entry that exists, so the file opened is one this call made.
    FileDescriptor file = OpenInFolder(folder, temporary, O_RDWR | O_CREAT | O_EXCL, &reason);
    if (file.IsOpen() || reason != EEXIST) {
      if (!file.IsOpen()) FailChange(error, path / temporary, reason);
      return file;
    }
  }
  FailChange(error, path / name, EEXIST);
  return FileDescriptor();
}

}  // namespace

// Matches ".tmp." anywhere and does not check the six characters: "a.json.tmp.x1B2c3" matches,
// "a.tmp" does not.
bool IsReplacementLeftover(std::string_view name) { return name.find(".tmp.") != std::string_view::npos; }

// For callers that hold no descriptor of the folder. The batch is asked first, so a folder left to
// it is not even opened.
bool SyncFolder(const AnchoredFolder& folder, int* error) {
  if (save_batch::LeavesSyncToBatch(folder.GetPath())) return true;
  if (const FileFault fault = AskFileFaultHook(FileOperation::kSync, folder.GetPath()); fault.fail)
    return FailChange(error, folder.GetPath(), fault.error);
  FileDescriptor at = folder.Open(error);
  if (!at.IsOpen()) return false;
  if (::fsync(at.Get()) != 0) return FailChange(error, folder.GetPath(), errno);
  return true;
}

bool SyncFolder(const std::filesystem::path& folder, int* error) { return SyncFolder(AnchoredFolder(folder), error); }

bool ReplaceFileAtomically(const AnchoredFolder& folder, std::string_view name,
                           const std::vector<std::string_view>& pieces, int* error) {
  return ReplaceFilesAtomically(folder, {FileReplacement{name, pieces}}, error);
}

// Each file is replaced in one step, but not the set as a whole: when a rename fails, the targets
// before it already hold their new content. `failed` gets the index of the file at fault, 0 when
// the folder cannot be opened, or files.size() when only the closing folder sync failed.
bool ReplaceFilesAtomically(const AnchoredFolder& folder, const std::vector<FileReplacement>& files, int* error,
                            std::size_t* failed) {
  const auto fail = [failed](std::size_t index) {
    if (failed) *failed = index;
    return false;
  };
  FileDescriptor at = folder.Open(error);
  if (!at.IsOpen()) return fail(0);
  std::vector<std::string> temporaries;
  temporaries.reserve(files.size());
  const auto removeTemporaries = [&at, &temporaries](std::size_t from) {
    // Best effort: a temporary that cannot be removed does not change the error reported.
    for (std::size_t k = from; k < temporaries.size(); ++k) ::unlinkat(at.Get(), temporaries[k].c_str(), 0);
  };

  for (std::size_t index = 0; index < files.size(); ++index) {
    const FileReplacement& replacement = files[index];
    std::string temporary;
    FileDescriptor created = CreateTemporary(at.Get(), folder.GetPath(), replacement.name, temporary, error);
    if (!created.IsOpen()) {
      removeTemporaries(0);
      return fail(index);
    }
    temporaries.push_back(temporary);
    const std::string target(replacement.name);
    struct stat existing {};
    // A regular file passes its permission bits on to its replacement. A missing target, or a
    // link, which is not followed here, gives 0644.
    const bool replacing =
        ::fstatat(at.Get(), target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(existing.st_mode);
    ::fchmod(created.Get(), replacing ? (existing.st_mode & 07777) : 0644);

    // The file takes over the descriptor, so the writes pass the fault hook and it is closed at
    // the end of this turn, before the renames.
    DurableFile file(std::move(created), folder.PathOf(temporary));
    bool done = true;
    uint64_t offset = 0;
    for (std::string_view piece : replacement.pieces) {
      if (!done) break;
      done = file.WriteAt(offset, piece.data(), piece.size());
      // Pieces are laid end to end: sizes 10 and 5 go to offsets 0 and 10.
      offset += piece.size();
    }
    // Contents are synced before the rename, since otherwise a crash could leave the target's name
    // on a file whose data never reached the disk. Within a batch, Sync may leave that flush to
    // it.
    done = done && file.Sync();
    if (!done) {
      SetReplaceError(error, file.LastError());
      // No target has been touched yet, so dropping the temporaries leaves the folder's files as
      // they were.
      removeTemporaries(0);
      return fail(index);
    }
  }

  // Stays false when staging takes all the files; the folder is then not synced here.
  bool renamed = false;
  for (std::size_t index = 0; index < files.size(); ++index) {
    const std::string target(files[index].name);
    // A save with one commit point puts the new file in place itself.
    if (replace_staging::Stage(folder, temporaries[index], target, files[index].pieces)) continue;
    renamed = true;
    if (const FileFault fault = AskFileFaultHook(FileOperation::kRename, folder.PathOf(target)); fault.fail) {
      FailChange(error, folder.PathOf(target), fault.error);
      return fail(index);  // as after a crash: the temporary files stay behind
    }
    if (::renameat(at.Get(), temporaries[index].c_str(), at.Get(), target.c_str()) != 0) {
      FailChange(error, folder.PathOf(target), errno);
      // Earlier temporaries are already renamed or staged, so removal starts at this one: a
      // failure at index 2 of 4 removes 2 and 3.
      removeTemporaries(index);
      return fail(index);
    }
  }
  if (renamed && !SyncOpenFolder(at.Get(), folder.GetPath(), error)) return fail(files.size());
  return true;
}

bool ReplaceFileAtomically(const AnchoredFolder& folder, std::string_view name, std::string_view bytes, int* error) {
  return ReplaceFileAtomically(folder, name, std::vector<std::string_view>{bytes}, error);
}

bool ReplaceFileAtomically(const std::filesystem::path& target, const std::vector<std::string_view>& pieces,
                           int* error) {
  return ReplaceFileAtomically(AnchoredFolder(FolderOf(target)), target.filename().string(), pieces, error);
}

bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes, int* error) {
  return ReplaceFileAtomically(target, std::vector<std::string_view>{bytes}, error);
}

bool WriteFileInPlace(const AnchoredFolder& folder, std::string_view name, std::string_view bytes, int* error) {
  DurableFile file(folder, name, DurableFile::Mode::kReadWriteCreate);
  // Truncating after the write cuts off what is left of a longer old file: 5 bytes over 9 leave 4
  // to drop. The sync comes last so that it covers the new size too.
  if (!file.IsOpen() || !file.WriteAt(0, bytes.data(), bytes.size()) || !file.Truncate(bytes.size()) ||
      !file.Sync()) {
    SetReplaceError(error, file.LastError());
    return false;
  }
  // A file made now must be found after a crash.
  return SyncFolder(folder, error);
}

// An existing `to` is replaced in one step. The folder is not synced here, so the new name is not
// sure to outlast a crash until SyncFolder or a batch flushes it.
bool RenameFile(const AnchoredFolder& folder, std::string_view from, std::string_view to, int* error) {
  if (const FileFault fault = AskFileFaultHook(FileOperation::kRename, folder.PathOf(to)); fault.fail)
    return FailChange(error, folder.PathOf(to), fault.error);
  FileDescriptor at = folder.Open(error);
  if (!at.IsOpen()) return false;
  // A string_view need not end in NUL, so each name is copied; the copies live until the call
  // returns.
  if (::renameat(at.Get(), std::string(from).c_str(), at.Get(), std::string(to).c_str()) != 0)
    return FailChange(error, folder.PathOf(to), errno);
  return true;
}

bool ExchangeFiles(const AnchoredFolder& folder, std::string_view first, std::string_view second, int* error) {
  // A file system without the exchange refused nothing on the disk.
  const auto failed = [&](int reason) {
    // ENOSYS is turned into EINVAL, so callers test one value to learn that swapping is not
    // supported.
    if (reason != EINVAL && reason != ENOSYS) return FailChange(error, folder.PathOf(second), reason);
    SetReplaceError(error, EINVAL);
    return false;
  };
  if (const FileFault fault = AskFileFaultHook(FileOperation::kExchange, folder.PathOf(second)); fault.fail)
    return failed(fault.error);
  FileDescriptor at = folder.Open(error);
  if (!at.IsOpen()) return false;
  // Both names must exist. They trade files in one step, so neither is missing at any moment.
  if (::renameat2(at.Get(), std::string(first).c_str(), at.Get(), std::string(second).c_str(), RENAME_EXCHANGE) != 0)
    return failed(errno);
  return true;
}

bool RemoveFileDurably(const AnchoredFolder& folder, std::string_view name, int* error) {
  if (const FileFault fault = AskFileFaultHook(FileOperation::kRemove, folder.PathOf(name)); fault.fail)
    return FailChange(error, folder.PathOf(name), fault.error);
  FileDescriptor at = folder.Open(error);
  if (!at.IsOpen()) return false;
  if (::unlinkat(at.Get(), std::string(name).c_str(), 0) != 0) {
    // A file already gone counts as removed, and the folder is not synced for it.
    if (errno == ENOENT) return true;
    return FailChange(error, folder.PathOf(name), errno);
  }
  return SyncOpenFolder(at.Get(), folder.GetPath(), error);
}
