#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Plain POSIX file access for the saved-world stores, with the durability
// steps (flush, atomic replace, folder flush) that crash-safe saving needs.
// Every change to a file passes one fault hook, so tests can stop a save at
// any single step as a crash would.

enum class StoreFileOperation { kWrite, kSync, kRename, kRemove };

struct StoreFileFault {
  bool fail = false;
  // For a failed write: how many of its bytes still reach the file, as with
  // a write torn by a crash.
  std::size_t bytesLetThrough = 0;
};

using StoreFileFaultHook = std::function<StoreFileFault(StoreFileOperation, const std::filesystem::path&)>;

// Installs the hook for the whole process; an empty hook removes it.
void SetStoreFileFaultHook(StoreFileFaultHook hook);

// errno as text, for messages.
std::string DescribeFileError(int error);

class StoreFile {
 public:
  enum class Mode { kRead, kReadWriteCreate };

  StoreFile() = default;
  StoreFile(const std::filesystem::path& path, Mode mode);
  ~StoreFile();
  StoreFile(StoreFile&& other) noexcept;
  StoreFile& operator=(StoreFile&& other) noexcept;
  StoreFile(const StoreFile&) = delete;
  StoreFile& operator=(const StoreFile&) = delete;

  bool IsOpen() const { return fd >= 0; }
  // errno of the last failed call (ENOENT when opening a missing file).
  int LastError() const { return lastError; }
  const std::filesystem::path& GetPath() const { return path; }

  bool GetSize(uint64_t& size);
  // All `length` bytes or false; reading past the end is a failure.
  bool ReadAt(uint64_t offset, void* data, std::size_t length);
  bool WriteAt(uint64_t offset, const void* data, std::size_t length);
  // Copies `length` bytes of `source` from `sourceOffset` to `offset`,
  // inside the kernel where it can.
  bool CopyFrom(StoreFile& source, uint64_t sourceOffset, uint64_t offset, uint64_t length);
  bool Truncate(uint64_t length);
  bool Sync();

 private:
  std::filesystem::path path;
  int fd = -1;
  int lastError = 0;
};

enum class ReadFileResult { kRead, kMissing, kFailed };

// The whole file; its size bounds the allocation.
ReadFileResult ReadWholeFile(const std::filesystem::path& path, std::string& bytes, int* error = nullptr);

// Writes the bytes to a new file beside `target`, flushes it, renames it
// over `target` and flushes the folder: afterwards `target` holds either its
// old or its new bytes, never a mixture.
bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes, int* error = nullptr);
// The same with the file's bytes given as consecutive pieces.
bool ReplaceFileAtomically(const std::filesystem::path& target, const std::vector<std::string_view>& pieces,
                           int* error = nullptr);

// Renames `from` over `to` (no folder flush).
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, int* error = nullptr);

// Removes the file and flushes the folder; a missing file counts as removed.
bool RemoveFileDurably(const std::filesystem::path& path, int* error = nullptr);

bool SyncFolder(const std::filesystem::path& folder, int* error = nullptr);

// Removes what interrupted saves leave in the folder: the temporary files
// of ReplaceFileAtomically ("*.tmp.*") and journals that never committed
// ("*.journal.new"); then flushes the folder. Call it only while no save
// runs in the folder. False (logged) when something could not be removed.
bool RemoveSaveLeftovers(const std::filesystem::path& folder);
