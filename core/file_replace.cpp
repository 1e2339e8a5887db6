#include "core/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "core/durable_file.h"

namespace {

void SetError(int* error, int value) {
  if (error) *error = value;
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

bool IsReplacementLeftover(std::string_view name) { return name.find(".tmp.") != std::string_view::npos; }

bool SyncFolder(const std::filesystem::path& folder, int* error) {
  if (AskFileFaultHook(FileOperation::kSync, folder).fail) {
    SetError(error, EIO);
    return false;
  }
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, errno);
    return false;
  }
  bool synced = ::fsync(fd) == 0;
  if (!synced) SetError(error, errno);
  ::close(fd);
  return synced;
}

bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes, int* error) {
  return ReplaceFileAtomically(target, std::vector<std::string_view>{bytes}, error);
}

bool ReplaceFileAtomically(const std::filesystem::path& target, const std::vector<std::string_view>& pieces,
                           int* error) {
  std::string pattern = target.string() + ".tmp.XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    SetError(error, errno);
    return false;
  }
  std::filesystem::path temporary = pattern;
  // A replaced file keeps the permissions it was given; a new one gets 0644.
  struct stat existing {};
  ::fchmod(fd, ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644);
  ::close(fd);

  bool done = false;
  {
    DurableFile file(temporary, DurableFile::Mode::kReadWriteCreate);
    done = file.IsOpen();
    uint64_t at = 0;
    for (std::string_view piece : pieces) {
      if (!done) break;
      done = file.WriteAt(at, piece.data(), piece.size());
      at += piece.size();
    }
    done = done && file.Sync();
    if (!done) SetError(error, file.LastError());
  }
  if (done) {
    if (AskFileFaultHook(FileOperation::kRename, target).fail) {
      SetError(error, EIO);
      return false;  // as after a crash: the temporary file stays behind
    }
    done = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!done) SetError(error, errno);
  }
  if (!done) {
    ::unlink(temporary.c_str());
    return false;
  }
  return SyncFolder(FolderOf(target), error);
}

bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, int* error) {
  if (AskFileFaultHook(FileOperation::kRename, to).fail) {
    SetError(error, EIO);
    return false;
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    SetError(error, errno);
    return false;
  }
  return true;
}

bool RemoveFileDurably(const std::filesystem::path& path, int* error) {
  if (AskFileFaultHook(FileOperation::kRemove, path).fail) {
    SetError(error, EIO);
    return false;
  }
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return true;
    SetError(error, errno);
    return false;
  }
  return SyncFolder(FolderOf(path), error);
}
