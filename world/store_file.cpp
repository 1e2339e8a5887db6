/*
 * Reads and writes files at given offsets through a StoreFile that owns its descriptor, and builds
 * whole-file reads, atomic replacement, renames and durable removal on POSIX calls. StoreFile's
 * methods return false and keep the errno value in lastError; the free functions with an `error`
 * parameter set it only on failure. Before StoreFile writes, cuts or syncs, and before a folder
 * sync, rename or durable removal, an optional hook is asked whether that step shall fail.
 * Durability rests on order: file contents are synced before the rename that shows them, and the
 * folder after it.
 */
#include "world/store_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

std::mutex hookMutex;
std::shared_ptr<const StoreFileFaultHook> faultHook;
// Lets AskHook return without taking the mutex while no hook is set.
std::atomic<bool> hookInstalled{false};

// The hook is copied under the lock but called outside it: it stays alive if another thread
// replaces it meanwhile, and it may itself call SetStoreFileFaultHook without a deadlock.
StoreFileFault AskHook(StoreFileOperation operation, const std::filesystem::path& path) {
  if (!hookInstalled.load(std::memory_order_acquire)) return {};
  std::shared_ptr<const StoreFileFaultHook> hook;
  {
    std::lock_guard lock(hookMutex);
    hook = faultHook;
  }
  // The hook can be gone by now, if it was cleared between the flag's check and the lock.
  return hook ? (*hook)(operation, path) : StoreFileFault{};
}

void SetError(int* error, int value) {
  if (error) *error = value;
}

// pwrite may take fewer bytes than asked, so the loop goes on from where it stopped. On failure
// errno is left for the caller to read.
bool WriteFully(int fd, uint64_t offset, const char* data, std::size_t length) {
  while (length > 0) {
    ssize_t written = ::pwrite(fd, data, length, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    offset += static_cast<uint64_t>(written);
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// A bare file name has an empty parent path, which cannot be opened; "." names the same folder.
std::filesystem::path FolderOf(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

void SetStoreFileFaultHook(StoreFileFaultHook hook) {
  std::lock_guard lock(hookMutex);
  // An empty function clears the hook. The flag is set under the same lock, so concurrent calls
  // cannot leave it at odds with the pointer.
  faultHook = hook ? std::make_shared<const StoreFileFaultHook>(std::move(hook)) : nullptr;
  hookInstalled.store(faultHook != nullptr, std::memory_order_release);
}

std::string DescribeFileError(int error) {
  char buffer[256];
  // This is the GNU strerror_r: the text may lie outside `buffer`, so the returned pointer is what
  // counts.
  return ::strerror_r(error, buffer, sizeof buffer);
}

StoreFile::StoreFile(const std::filesystem::path& path, Mode mode) : path(path) {
  // There is no O_TRUNC: an existing file opened for writing keeps its contents.
  int flags = (mode == Mode::kRead ? O_RDONLY : O_RDWR | O_CREAT) | O_CLOEXEC;
  do {
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) lastError = errno;
}

StoreFile::~StoreFile() {
  if (fd >= 0) ::close(fd);
}

StoreFile::StoreFile(StoreFile&& other) noexcept
    : path(std::move(other.path)), fd(other.fd), lastError(other.lastError) {
  // Otherwise both destructors would close the same descriptor.
  other.fd = -1;
}

StoreFile& StoreFile::operator=(StoreFile&& other) noexcept {
  // A self-move would close the very descriptor it has to keep.
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    path = std::move(other.path);
    fd = other.fd;
    lastError = other.lastError;
    other.fd = -1;
  }
  return *this;
}

bool StoreFile::GetSize(uint64_t& size) {
  struct stat status;
  if (::fstat(fd, &status) != 0) {
    lastError = errno;
    return false;
  }
  size = static_cast<uint64_t>(status.st_size);
  return true;
}

bool StoreFile::ReadAt(uint64_t offset, void* data, std::size_t length) {
  char* out = static_cast<char*>(data);
  while (length > 0) {
    ssize_t got = ::pread(fd, out, length, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      lastError = errno;
      return false;
    }
    if (got == 0) {
      lastError = ENODATA;  // the file ends before the bytes asked for
      return false;
    }
    out += got;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<std::size_t>(got);
  }
  return true;
}

bool StoreFile::WriteAt(uint64_t offset, const void* data, std::size_t length) {
  const char* bytes = static_cast<const char*>(data);
  StoreFileFault fault = AskHook(StoreFileOperation::kWrite, path);
  // Acts out a write cut short: with 100 bytes asked and 30 let through, the first 30 reach the
  // file and the call still fails with EIO.
  if (fault.fail) {
    WriteFully(fd, offset, bytes, std::min(fault.bytesLetThrough, length));
    lastError = EIO;
    return false;
  }
  if (!WriteFully(fd, offset, bytes, length)) {
    lastError = errno;
    return false;
  }
  return true;
}

// Copies inside the kernel where it can, else through a buffer. Both ways share the bookkeeping at
// the loop's end, so a switch midway goes on from the bytes already copied.
bool StoreFile::CopyFrom(StoreFile& source, uint64_t sourceOffset, uint64_t offset, uint64_t length) {
  StoreFileFault fault = AskHook(StoreFileOperation::kWrite, path);
  uint64_t allowed = fault.fail ? std::min<uint64_t>(fault.bytesLetThrough, length) : length;
  bool kernelCopy = true;
  while (allowed > 0) {
    ssize_t copied = -1;
    if (kernelCopy) {
      // copy_file_range advances these copies, not the descriptors' own positions; the real
      // offsets move below, by `copied`.
      loff_t in = static_cast<loff_t>(sourceOffset), out = static_cast<loff_t>(offset);
      copied = ::copy_file_range(source.fd, &in, fd, &out, allowed, 0);
      // These errors say that this kind of copy is not possible here, not that the data is bad, so
      // the rest goes through the buffer.
      if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernelCopy = false;
        continue;
      }
    } else {
      char buffer[1 << 16];
      size_t piece = static_cast<size_t>(std::min<uint64_t>(allowed, sizeof buffer));
      if (!source.ReadAt(sourceOffset, buffer, piece) || !WriteFully(fd, offset, buffer, piece)) {
        lastError = source.lastError ? source.lastError : errno;
        return false;
      }
      copied = static_cast<ssize_t>(piece);
    }
    if (copied < 0) {
      if (errno == EINTR) continue;
      lastError = errno;
      return false;
    }
    // Without this a source shorter than `length` would keep the loop running for ever.
    if (copied == 0) {
      lastError = ENODATA;  // the source ends early
      return false;
    }
    sourceOffset += static_cast<uint64_t>(copied);
    offset += static_cast<uint64_t>(copied);
    allowed -= static_cast<uint64_t>(copied);
  }
  // Reported only now, after the part let through has been copied.
  if (fault.fail) {
    lastError = EIO;
    return false;
  }
  return true;
}

bool StoreFile::Truncate(uint64_t length) {
  if (AskHook(StoreFileOperation::kWrite, path).fail) {
    lastError = EIO;
    return false;
  }
  if (::ftruncate(fd, static_cast<off_t>(length)) != 0) {
    lastError = errno;
    return false;
  }
  return true;
}

bool StoreFile::Sync() {
  if (AskHook(StoreFileOperation::kSync, path).fail) {
    lastError = EIO;
    return false;
  }
  // fdatasync flushes the data and the file size needed to read it back, but may leave out
  // timestamps.
  if (::fdatasync(fd) != 0) {
    lastError = errno;
    return false;
  }
  return true;
}

ReadFileResult ReadWholeFile(const std::filesystem::path& path, std::string& bytes, int* error) {
  StoreFile file(path, StoreFile::Mode::kRead);
  if (!file.IsOpen()) {
    SetError(error, file.LastError());
    return file.LastError() == ENOENT ? ReadFileResult::kMissing : ReadFileResult::kFailed;
  }
  uint64_t size = 0;
  if (!file.GetSize(size)) {
    SetError(error, file.LastError());
    return ReadFileResult::kFailed;
  }
  // The size is taken once: a file that shrinks before the read ends gives ENODATA and kFailed,
  // and bytes added later are not read.
  std::string content(size, '\0');
  if (!file.ReadAt(0, content.data(), content.size())) {
    SetError(error, file.LastError());
    return ReadFileResult::kFailed;
  }
  // Assigned only on success, so a failed read leaves the caller's string as it was.
  bytes = std::move(content);
  return ReadFileResult::kRead;
}

// Syncing a file does not make its name durable; the fsync of the folder does that for entries
// created, renamed or removed in it.
bool SyncFolder(const std::filesystem::path& folder, int* error) {
  if (AskHook(StoreFileOperation::kSync, folder).fail) {
    SetError(error, EIO);
    return false;
  }
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    SetError(error, errno);
    return false;
  }
  bool synced = ::fsync(fd) == 0;
  // Read before the close, which may change errno.
  if (!synced) SetError(error, errno);
  ::close(fd);
  return synced;
}

bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes, int* error) {
  return ReplaceFileAtomically(target, std::vector<std::string_view>{bytes}, error);
}

bool ReplaceFileAtomically(const std::filesystem::path& target, const std::vector<std::string_view>& pieces,
                           int* error) {
  // Beside the target, so the rename stays within one file system; mkstemp replaces the X's to
  // make a name not yet in use.
  std::string pattern = target.string() + ".tmp.XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    SetError(error, errno);
    return false;
  }
  // mkstemp creates the file readable by its owner alone, hence the change to 0644, the mode
  // StoreFile asks for.
  std::filesystem::path temporary = pattern;
  ::fchmod(fd, 0644);
  ::close(fd);

  bool done = false;
  {
    StoreFile file(temporary, StoreFile::Mode::kReadWriteCreate);
    done = file.IsOpen();
    uint64_t at = 0;
    for (std::string_view piece : pieces) {
      if (!done) break;
      // The pieces lie end to end: pieces of 3 and 5 bytes go to offsets 0 and 3 and make a file
      // of 8.
      done = file.WriteAt(at, piece.data(), piece.size());
      at += piece.size();
    }
    // Must come before the rename, or a crash could leave the target's name on a file whose
    // contents never reached the disk.
    done = done && file.Sync();
    if (!done) SetError(error, file.LastError());
  }
  if (done) {
    if (AskHook(StoreFileOperation::kRename, target).fail) {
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
  // When only this fails, the target already holds the new bytes, though a crash may still bring
  // the old ones back.
  return SyncFolder(FolderOf(target), error);
}

// Replaces an existing `to`. The folder is not synced here, so the rename is durable only once the
// caller does that.
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, int* error) {
  if (AskHook(StoreFileOperation::kRename, to).fail) {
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
  if (AskHook(StoreFileOperation::kRemove, path).fail) {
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

bool RemoveSaveLeftovers(const std::filesystem::path& folder) {
  std::error_code error;
  // Gathered first and removed afterwards, since whether a directory iterator notices changes made
  // while it runs is unspecified.
  std::vector<std::filesystem::path> leftovers;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Matches the names ReplaceFileAtomically makes, such as "a.dat.tmp." and six characters.
    const bool temporary = name.find(".tmp.") != std::string::npos;
    const bool uncommitted = name.size() > 12 && name.compare(name.size() - 12, 12, ".journal.new") == 0;
    std::error_code typeError;
    if ((temporary || uncommitted) && it->is_regular_file(typeError)) leftovers.push_back(it->path());
  }
  // A listing that broke off counts as a failure, yet what it found is still removed.
  bool removed = !error;
  for (const std::filesystem::path& path : leftovers) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) removed = false;
  }
  if (!leftovers.empty()) removed = SyncFolder(folder) && removed;
  return removed;
}
