#pragma once

#include <filesystem>
#include <memory>

// One sync for a save whose files count for nothing until a later durable
// step: a new world's first save, which loads only once its unfinished
// marker is removed after the save. While a SaveBatch lives, the syncs of
// DurableFile and core/file_replace.h for files under its folder, from any
// thread, are left out; Commit syncs the file system once. A crash before
// that step leaves the folder as unfinished as it was, so each file's own
// flush and ordering buy nothing there. Never use it for a folder that
// loads as it is.
class SaveBatch {
 public:
  explicit SaveBatch(const std::filesystem::path& folder);
  // Commits unless Commit ran.
  ~SaveBatch();
  SaveBatch(const SaveBatch&) = delete;
  SaveBatch& operator=(const SaveBatch&) = delete;

  // Ends the batch and syncs the file system once; `error` gets errno (EIO
  // for a fault) when that fails. Later calls repeat the first result.
  bool Commit(int* error = nullptr);

  struct State;

 private:
  std::shared_ptr<State> state;
};

namespace save_batch {

// Whether a live batch covers the file (or folder), whose sync it then
// takes over.
bool LeavesSyncToBatch(const std::filesystem::path& file);

}  // namespace save_batch
