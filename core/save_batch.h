#pragma once

#include <filesystem>
#include <memory>

// A few syncs for a save of many files instead of one or more per file.
// While a SaveBatch lives, the syncs of DurableFile and core/file_replace.h
// for files under its folder, from any thread, are left out; Sync and
// Commit sync the file system once each.
//
// A kFirstSave batch is for a save whose files count for nothing until a
// later durable step: a new world's first save, which loads only once its
// unfinished marker is removed after the save. A save of a folder that
// loads as it is (kOrderedSave) must order its steps itself: every file operation that a
// per-file sync would have had to wait for runs only after a Sync of the
// batch (see world::SaveRegions), and nothing else may save under the
// folder meanwhile.
class SaveBatch {
 public:
  enum class Kind {
    // Only the syncs are gathered; the save orders its own steps.
    kOrderedSave,
    // Nothing under the folder loads until a durable step after Commit (a
    // new world's first save): its files need no commit of their own.
    kFirstSave,
  };

  explicit SaveBatch(const std::filesystem::path& folder, Kind kind = Kind::kOrderedSave);
  // Commits unless Commit ran.
  ~SaveBatch();
  SaveBatch(const SaveBatch&) = delete;
  SaveBatch& operator=(const SaveBatch&) = delete;

  // Syncs the file system once, the batch going on: everything written
  // before is durable afterwards. A failure is also reported by Commit.
  bool Sync(int* error = nullptr);
  // Ends the batch and syncs the file system once; `error` gets errno (EIO
  // for a fault) when that, or an earlier Sync, failed. Later calls repeat
  // the first result.
  bool Commit(int* error = nullptr);

  struct State;

 private:
  std::shared_ptr<State> state;
};

namespace save_batch {

// Whether a live batch covers the file (or folder), whose sync it then
// takes over.
bool LeavesSyncToBatch(const std::filesystem::path& file);
// Whether a live kFirstSave batch covers the file (or folder): what is
// written there may go straight to its place.
bool IsFirstSave(const std::filesystem::path& file);

}  // namespace save_batch
