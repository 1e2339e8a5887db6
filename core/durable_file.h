#pragma once

#include <errno.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/file_descriptor.h"

class AnchoredFolder;

// Plain POSIX file access for files that must survive a crash whole (saved
// worlds, asset files). Every change to a file passes one fault hook, so
// tests can stop a save at any single step as a crash would.

// kExchange: two files of a folder swapped at one step (ExchangeFiles); a
// fault of EINVAL is taken as a file system that cannot swap.
enum class FileOperation { kWrite, kSync, kRename, kRemove, kExchange };

struct FileFault {
  bool fail = false;
  // For a failed write: how many of its bytes still reach the file, as with
  // a write torn by a crash.
  std::size_t bytesLetThrough = 0;
  // The errno the failed operation reports (a full disk: ENOSPC).
  int error = EIO;
};

using FileFaultHook = std::function<FileFault(FileOperation, const std::filesystem::path&)>;

// Installs the hook for the whole process; an empty hook removes it.
void SetFileFaultHook(FileFaultHook hook);
// What the hook says of the operation; no fault without a hook.
FileFault AskFileFaultHook(FileOperation operation, const std::filesystem::path& path);

class DurableFile {
 public:
  enum class Mode { kRead, kReadWriteCreate };

  DurableFile() = default;
  // Opens the file at `path` (links followed: the caller chose the path).
  DurableFile(const std::filesystem::path& path, Mode mode);
  // Opens the file `name` of a saved folder, never through a link.
  DurableFile(const AnchoredFolder& folder, std::string_view name, Mode mode);
  // Takes over a file opened already; `path` names it in messages.
  DurableFile(FileDescriptor file, std::filesystem::path path);
  ~DurableFile();
  DurableFile(DurableFile&& other) noexcept;
  DurableFile& operator=(DurableFile&& other) noexcept;
  DurableFile(const DurableFile&) = delete;
  DurableFile& operator=(const DurableFile&) = delete;

  bool IsOpen() const { return descriptor.IsOpen(); }
  // errno of the last failed call (ENOENT when opening a missing file).
  int LastError() const { return lastError; }
  const std::filesystem::path& GetPath() const { return path; }

  bool GetSize(uint64_t& size);
  // All `length` bytes or false; reading past the end is a failure.
  bool ReadAt(uint64_t offset, void* data, std::size_t length);
  bool WriteAt(uint64_t offset, const void* data, std::size_t length);
  // Copies `length` bytes of `source` from `sourceOffset` to `offset`,
  // inside the kernel where it can.
  bool CopyFrom(DurableFile& source, uint64_t sourceOffset, uint64_t offset, uint64_t length);
  bool Truncate(uint64_t length);
  bool Sync();

 private:
  // A change that failed: kept as lastError and told to core/file_failure_note.h.
  bool FailChange(int error);

  std::filesystem::path path;
  FileDescriptor descriptor;
  int lastError = 0;
};
