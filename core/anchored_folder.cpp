/*
 * Reaches folders and files below a root by opening the root afresh for each use and resolving the
 * remaining names relative to that descriptor, refusing links on the way. OpenBeneath tries the
 * walk in one openat2 call and tells through `tried` whether its answer is final; if not, Open
 * takes one step per name with OpenInFolder. Listing, examining and removing first get a
 * descriptor from Open and then act relative to it, so a later rename of the path cannot redirect
 * them. Errors travel as errno values through optional pointers.
 */
#include "core/anchored_folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/durable_file.h"
#include "core/file_failure_note.h"
#include "core/file_names.h"

namespace {

void SetFolderError(int* error, int value) {
  if (error) *error = value;
}

// Looks at the entry itself, not at what it points to. A failed look counts as no link, which
// leaves the caller with its original reason.
bool IsLink(int folder, const std::string& name) {
  struct stat status {};
  return ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// Callers pass modes taken without following links, so a link ends up as kOther here and not as
// the kind of its target.
AnchoredFolder::EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return AnchoredFolder::EntryKind::kFile;
  if (S_ISDIR(mode)) return AnchoredFolder::EntryKind::kFolder;
  return AnchoredFolder::EntryKind::kOther;
}

// Set once the kernel (or a filter in front of it) turns openat2 down.
std::atomic<bool> openBeneathMissing{false};

// Opens `relative`, plain names joined by '/', below the open folder in one
// call that refuses a link at every step (ELOOP). Not open with `tried`
// false where the call is missing: the caller then walks step by step.
FileDescriptor OpenBeneath(int folder, const std::string& relative, int flags, bool& tried, int* error) {
  tried = false;
  // Relaxed order is enough, as the flag guards no other data; a thread that sees it late just
  // makes one more refused call.
  if (openBeneathMissing.load(std::memory_order_relaxed)) return FileDescriptor();
  struct open_how how {};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  // openat2 rejects a nonzero mode with EINVAL when nothing can be created, unlike openat, which
  // ignores it.
  how.mode = (flags & O_CREAT) != 0 ? 0644 : 0;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_BENEATH;
  long fd = -1;
  // EAGAIN: a rename elsewhere raced the walk; the kernel asks to try again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
    if (fd >= 0 || (errno != EINTR && errno != EAGAIN)) break;
  }
  if (fd >= 0) {
    tried = true;
    return FileDescriptor(static_cast<int>(fd));
  }
  const int reason = errno;
  // These reasons concern the call and not the path, so `error` stays unset and the caller falls
  // back. ENOSYS and EPERM are remembered for the whole process; E2BIG and EINVAL affect this call
  // alone.
  if (reason == ENOSYS || reason == EPERM || reason == E2BIG || reason == EINVAL) {
    if (reason == ENOSYS || reason == EPERM) openBeneathMissing = true;
    return FileDescriptor();
  }
  // Still raced after eight attempts: the slower walk gets its turn, and openat2 is tried again
  // next time.
  if (reason == EAGAIN) return FileDescriptor();
  tried = true;
  SetFolderError(error, reason);
  return FileDescriptor();
}

}  // namespace

FileDescriptor OpenInFolder(int folder, std::string_view name, int flags, int* error) {
  const std::string entry(name);
  int fd = -1;
  do {
    fd = ::openat(folder, entry.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) return FileDescriptor(fd);
  // Saved before IsLink runs, because its fstatat may overwrite errno.
  int reason = errno;
  // O_DIRECTORY on a link says ENOTDIR; either way the cause is the link.
  if ((reason == ENOTDIR || reason == ELOOP) && IsLink(folder, entry)) reason = ELOOP;
  SetFolderError(error, reason);
  return FileDescriptor();
}

// `path` copies the member `root`, which is declared first and so already built; rootPath has been
// moved from by then.
AnchoredFolder::AnchoredFolder(std::filesystem::path rootPath) : root(std::move(rootPath)), path(root) {}

AnchoredFolder AnchoredFolder::Child(std::string_view name) const {
  if (!IsPlainEntryName(name)) {
    throw std::invalid_argument("\"" + std::string(name) + "\" is not a plain name of a folder inside " + path.string());
  }
  // names, below and path describe the same place and must change together. Adding "a" and then
  // "b" under root "r" gives {a, b}, "a/b" and "r/a/b".
  AnchoredFolder child = *this;
  child.names.emplace_back(name);
  if (!child.below.empty()) child.below += '/';
  child.below += name;
  child.path /= name;
  return child;
}

FileDescriptor AnchoredFolder::OpenRoot(int* error) const {
  int fd = -1;
  do {
    fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) SetFolderError(error, errno);
  return FileDescriptor(fd);
}

FileDescriptor AnchoredFolder::Open(int* error) const {
  FileDescriptor at = OpenRoot(error);
  // With no names `below` is empty, and openat2 would answer an empty path with ENOENT, so the
  // root's descriptor is returned directly.
  if (!at.IsOpen() || names.empty()) return at;
  bool tried = false;
  FileDescriptor folder = OpenBeneath(at.Get(), below, O_RDONLY | O_DIRECTORY, tried, error);
  if (tried) return folder;
  for (const std::string& name : names) {
    FileDescriptor next = OpenInFolder(at.Get(), name, O_RDONLY | O_DIRECTORY, error);
    if (!next.IsOpen()) return FileDescriptor();
    at = std::move(next);
  }
  return at;
}

FileDescriptor AnchoredFolder::OpenFile(std::string_view name, int flags, int* error) const {
  FileDescriptor at = OpenRoot(error);
  if (!at.IsOpen()) return at;
  if (IsPlainEntryName(name)) {
    bool tried = false;
    // Folder and file are resolved in a single call: "a/b" and "c" become "a/b/c".
    const std::string relative = below.empty() ? std::string(name) : below + '/' + std::string(name);
    FileDescriptor file = OpenBeneath(at.Get(), relative, flags, tried, error);
    if (tried) return file;
  }
  if (!names.empty()) {
    at = Open(error);
    if (!at.IsOpen()) return at;
  }
  return OpenInFolder(at.Get(), name, flags, error);
}

bool AnchoredFolder::Create(int* error, bool* made) const {
  if (made) *made = false;
  if (names.empty()) {
    if (::mkdir(root.c_str(), 0755) == 0) {
      if (made) *made = true;
    } else if (errno != EEXIST) {
      SetFolderError(error, errno);
      NoteFileFailure(root, errno);
      return false;
    }
    // EEXIST only says that something has the name; opening it as a folder settles whether it is
    // one.
    return Open(error).IsOpen();
  }
  AnchoredFolder parent = *this;
  parent.names.pop_back();
  // Undoes one Child step: "a/b" is cut at index 1 to "a", while "a" has no slash and becomes
  // empty, which makes the parent the root.
  const size_t cut = parent.below.rfind('/');
  parent.below.erase(cut == std::string::npos ? 0 : cut);
  parent.path = path.parent_path();
  FileDescriptor parentFd = parent.Open(error);
  if (!parentFd.IsOpen()) return false;
  if (::mkdirat(parentFd.Get(), names.back().c_str(), 0755) != 0) {
    if (errno != EEXIST) {
      SetFolderError(error, errno);
      NoteFileFailure(path, errno);
      return false;
    }
    // Whatever already stands there may be a file or a link, so success depends on opening it as a
    // folder.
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
    // Recorded before close, which could change errno.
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
    // The kind stays kOther if the look below fails, for instance because the entry vanished after
    // it was listed.
    Entry found{name, EntryKind::kOther};
    struct stat status {};
    if (::fstatat(folder.Get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) found.kind = KindOfMode(status.st_mode);
    entries.push_back(std::move(found));
  }
  ::closedir(listing);
  // Entries read before the failure stay in the list, so callers have to go by the return value.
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
    // A name that is simply absent leaves `error` untouched, which lets the caller tell it from a
    // failed look.
    if (errno != ENOENT) SetFolderError(error, errno);
    return EntryKind::kMissing;
  }
  return KindOfMode(status.st_mode);
}

bool AnchoredFolder::Unlink(std::string_view name, int* error) const {
  FileDescriptor folder = Open(error);
  if (!folder.IsOpen()) return false;
  // Only an absent file counts as removed; a folder missing on the way has already returned false.
  // A link under the name is itself removed, not its target.
  if (::unlinkat(folder.Get(), std::string(name).c_str(), 0) != 0 && errno != ENOENT) {
    SetFolderError(error, errno);
    return false;
  }
  return true;
}
