#include "core/anchored_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "core/durable_file.h"
#include "core/file_names.h"

namespace {

void SetFolderError(int* error, int value) {
  if (error) *error = value;
}

bool IsLink(int folder, const std::string& name) {
  struct stat status {};
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

AnchoredFolder::EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return AnchoredFolder::EntryKind::kFile;
  if (S_ISDIR(mode)) return AnchoredFolder::EntryKind::kFolder;
  return AnchoredFolder::EntryKind::kOther;
}

}  // namespace

FileDescriptor OpenInFolder(int folder, std::string_view name, int flags, int* error) {
  const std::string entry(name);
  int fd = -1;
  do {
    fd = ::openat(folder, entry.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return FileDescriptor(fd);
  int reason = errno;
  // O_DIRECTORY on a link says ENOTDIR; either way the cause is the link.
  if ((reason == ENOTDIR || reason == ELOOP) && IsLink(folder, entry)) reason = ELOOP;
  SetFolderError(error, reason);
  return FileDescriptor();
}

AnchoredFolder::AnchoredFolder(std::filesystem::path rootPath) : root(std::move(rootPath)), path(root) {}

AnchoredFolder AnchoredFolder::Child(std::string_view name) const {
  if (!IsPlainEntryName(name)) {
    throw std::invalid_argument("\"" + std::string(name) + "\" is not a plain name of a folder inside " + path.string());
  }
  AnchoredFolder child = *this;
  child.names.emplace_back(name);
  child.path /= name;
  return child;
}

FileDescriptor AnchoredFolder::Open(int* error) const {
  int fd = -1;
  do {
    fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    SetFolderError(error, errno);
    return FileDescriptor();
  }
  FileDescriptor at(fd);
  for (const std::string& name : names) {
    FileDescriptor next = OpenInFolder(at.Get(), name, O_RDONLY | O_DIRECTORY, error);
    if (!next.IsOpen()) return FileDescriptor();
    at = std::move(next);
  }
  return at;
}

bool AnchoredFolder::Create(int* error, bool* made) const {
  if (made) *made = false;
  if (names.empty()) {
    if (::mkdir(root.c_str(), 0755) == 0) {
      if (made) *made = true;
    } else if (errno != EEXIST) {
      SetFolderError(error, errno);
      return false;
    }
    return Open(error).IsOpen();
  }
  AnchoredFolder parent = *this;
  parent.names.pop_back();
  parent.path = path.parent_path();
  FileDescriptor parentFd = parent.Open(error);
  if (!parentFd.IsOpen()) return false;
  if (::mkdirat(parentFd.Get(), names.back().c_str(), 0755) != 0) {
    if (errno != EEXIST) {
      SetFolderError(error, errno);
      return false;
    }
    return OpenInFolder(parentFd.Get(), names.back(), O_RDONLY | O_DIRECTORY, error).IsOpen();
  }
  if (made) *made = true;
  // The new entry should outlive a crash before anything is saved in it; a
  // flush that fails leaves the folder usable all the same.
  if (!AskFileFaultHook(FileOperation::kSync, parent.path).fail) ::fsync(parentFd.Get());
  return true;
}

bool AnchoredFolder::List(std::vector<Entry>& entries, int* error) const {
  entries.clear();
  FileDescriptor folder = Open(error);
  if (!folder.IsOpen()) return false;
  // The listing takes over a descriptor of its own.
  const int listed = ::dup(folder.Get());
  DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
  if (listing == nullptr) {
    SetFolderError(error, errno);
    if (listed >= 0) ::close(listed);
    return false;
  }
  int reason = 0;
  for (;;) {
    errno = 0;  // readdir says nothing else about its end
    const dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      reason = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    Entry found{name, EntryKind::kOther};
    struct stat status {};
    if (::fstatat(folder.Get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) found.kind = KindOfMode(status.st_mode);
    entries.push_back(std::move(found));
  }
  ::closedir(listing);
  if (reason != 0) {
    SetFolderError(error, reason);
    return false;
  }
  return true;
}

AnchoredFolder::EntryKind AnchoredFolder::KindOf(std::string_view name, int* error) const {
  FileDescriptor folder = Open(error);
  if (!folder.IsOpen()) return EntryKind::kMissing;
  struct stat status {};
  if (::fstatat(folder.Get(), std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) SetFolderError(error, errno);
    return EntryKind::kMissing;
  }
  return KindOfMode(status.st_mode);
}

bool AnchoredFolder::Unlink(std::string_view name, int* error) const {
  FileDescriptor folder = Open(error);
  if (!folder.IsOpen()) return false;
  if (::unlinkat(folder.Get(), std::string(name).c_str(), 0) != 0 && errno != ENOENT) {
    SetFolderError(error, errno);
    return false;
  }
  return true;
}
