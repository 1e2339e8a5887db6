/*
 * Reads and changes files through an owned descriptor, with calls that finish the whole length or
 * report failure. Writes, copies, truncations and syncs ask the process-wide fault hook, which can
 * make them fail with a chosen error. A change that is refused goes through FailChange, which
 * keeps the errno and passes it on to the failure note; a failed read only sets lastError.
 */
#include "core/durable_file.h"

#include "core/anchored_folder.h"
#include "core/file_failure_note.h"
#include "core/save_batch.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace {

std::mutex hookMutex;
std::shared_ptr<const FileFaultHook> faultHook;
// Lets AskFileFaultHook return without the lock while no hook is set; it is written under
// hookMutex together with the pointer.
std::atomic<bool> hookInstalled{false};

// One pwrite may take fewer bytes than asked, so the loop goes on from there: if 4 of 10 bytes go
// out, 6 remain at offset + 4. On failure errno is left for the caller, and the pieces written
// before stay in the file.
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

}  // namespace

void SetFileFaultHook(FileFaultHook hook) {
  std::lock_guard lock(hookMutex);
  faultHook = hook ? std::make_shared<const FileFaultHook>(std::move(hook)) : nullptr;
  hookInstalled.store(faultHook != nullptr, std::memory_order_release);
}

FileFault AskFileFaultHook(FileOperation operation, const std::filesystem::path& path) {
  if (!hookInstalled.load(std::memory_order_acquire)) return {};
  std::shared_ptr<const FileFaultHook> hook;
  {
    // Only the pointer is copied under the lock. The hook runs outside it, so it may call
    // SetFileFaultHook itself, and a hook replaced meanwhile lives until its call ends.
    std::lock_guard lock(hookMutex);
    hook = faultHook;
  }
  return hook ? (*hook)(operation, path) : FileFault{};
}

namespace {

int OpenFlags(DurableFile::Mode mode) {
  return (mode == DurableFile::Mode::kRead ? O_RDONLY : O_RDWR | O_CREAT) | O_CLOEXEC;
}

}  // namespace

DurableFile::DurableFile(const std::filesystem::path& path, Mode mode) : path(path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), OpenFlags(mode), 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) lastError = errno;
  descriptor = FileDescriptor(fd);
  // A failed open for reading changed nothing, so only the writing mode is noted.
  if (fd < 0 && mode != Mode::kRead) NoteFileFailure(path, lastError);
}

DurableFile::DurableFile(const AnchoredFolder& folder, std::string_view name, Mode mode) : path(folder.PathOf(name)) {
  descriptor = folder.OpenFile(name, OpenFlags(mode), &lastError);
  if (!descriptor.IsOpen() && mode != Mode::kRead) NoteFileFailure(path, lastError);
}

DurableFile::DurableFile(FileDescriptor file, std::filesystem::path path)
    : path(std::move(path)), descriptor(std::move(file)) {}

DurableFile::~DurableFile() = default;

DurableFile::DurableFile(DurableFile&& other) noexcept = default;

DurableFile& DurableFile::operator=(DurableFile&& other) noexcept = default;

bool DurableFile::GetSize(uint64_t& size) {
  struct stat status;
  if (::fstat(descriptor.Get(), &status) != 0) {
    lastError = errno;
    return false;
  }
  size = static_cast<uint64_t>(status.st_size);
  return true;
}

bool DurableFile::ReadAt(uint64_t offset, void* data, std::size_t length) {
  char* out = static_cast<char*>(data);
  while (length > 0) {
    ssize_t got = ::pread(descriptor.Get(), out, length, static_cast<off_t>(offset));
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

bool DurableFile::WriteAt(uint64_t offset, const void* data, std::size_t length) {
  const char* bytes = static_cast<const char*>(data);
  FileFault fault = AskFileFaultHook(FileOperation::kWrite, path);
  if (fault.fail) {
    // The torn write's own result is ignored, since the hook's error is the one reported. With 100
    // bytes let through and a length of 40, all 40 are written and the call still fails.
    WriteFully(descriptor.Get(), offset, bytes, std::min(fault.bytesLetThrough, length));
    return FailChange(fault.error);
  }
  if (!WriteFully(descriptor.Get(), offset, bytes, length)) return FailChange(errno);
  return true;
}

bool DurableFile::CopyFrom(DurableFile& source, uint64_t sourceOffset, uint64_t offset, uint64_t length) {
  FileFault fault = AskFileFaultHook(FileOperation::kWrite, path);
  // A fault shortens the copy here and is reported after the loop, once the bytes let through are
  // in place.
  uint64_t allowed = fault.fail ? std::min<uint64_t>(fault.bytesLetThrough, length) : length;
  bool kernelCopy = true;
  while (allowed > 0) {
    ssize_t copied = -1;
    if (kernelCopy) {
      loff_t in = static_cast<loff_t>(sourceOffset), out = static_cast<loff_t>(offset);
      copied = ::copy_file_range(source.descriptor.Get(), &in, descriptor.Get(), &out, allowed, 0);
      // These errors mean the kernel cannot copy between the two files. The same range is then
      // taken up through the buffer, which serves for the rest of the call.
      if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernelCopy = false;
        continue;
      }
    } else {
      char buffer[1 << 16];
      // At most 65536 bytes a turn: 150000 go as 65536, 65536 and 18928.
      size_t piece = static_cast<size_t>(std::min<uint64_t>(allowed, sizeof buffer));
      if (!source.ReadAt(sourceOffset, buffer, piece)) {
        // The source keeps the errno of its own read, so it is carried over for callers that ask
        // this file; no failed change is noted.
        lastError = source.lastError;
        return false;
      }
      if (!WriteFully(descriptor.Get(), offset, buffer, piece)) return FailChange(errno);
      copied = static_cast<ssize_t>(piece);
    }
    if (copied < 0) {
      if (errno == EINTR) continue;
      return FailChange(errno);
    }
    if (copied == 0) {
      lastError = ENODATA;  // the source ends early
      return false;
    }
    sourceOffset += static_cast<uint64_t>(copied);
    offset += static_cast<uint64_t>(copied);
    allowed -= static_cast<uint64_t>(copied);
  }
  if (fault.fail) return FailChange(fault.error);
  return true;
}

bool DurableFile::Truncate(uint64_t length) {
  if (const FileFault fault = AskFileFaultHook(FileOperation::kWrite, path); fault.fail) return FailChange(fault.error);
  if (::ftruncate(descriptor.Get(), static_cast<off_t>(length)) != 0) return FailChange(errno);
  return true;
}

bool DurableFile::Sync() {
  // Asked before the hook, so a sync left to the batch reports success with nothing flushed here
  // and no kSync fault raised.
  if (save_batch::LeavesSyncToBatch(path)) return true;
  if (const FileFault fault = AskFileFaultHook(FileOperation::kSync, path); fault.fail) return FailChange(fault.error);
  if (::fdatasync(descriptor.Get()) != 0) return FailChange(errno);
  return true;
}

// Taking errno by value fixes it before the note's own work can overwrite it.
bool DurableFile::FailChange(int error) {
  lastError = error;
  NoteFileFailure(path, error);
  return false;
}
