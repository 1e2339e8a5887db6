/*
 * Lists the folder of each live batch in shared state, which LeavesSyncToBatch and IsFirstSave
 * search to tell file writers whether a batch covers them. Sync flushes the file system and leaves
 * the batch listed; Commit unlists it first and then flushes. The first failure stays in the
 * state, and Commit returns it from then on.
 */
#include "core/save_batch.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/durable_file.h"
#include "core/file_failure_note.h"
#include "core/folder_paths.h"
#include "core/file_descriptor.h"

struct SaveBatch::State {
  std::filesystem::path root;
  Kind kind = Kind::kOrderedSave;
  bool committed = false;
  int failure = 0;
};

namespace {

std::mutex batchesMutex;
std::vector<std::shared_ptr<SaveBatch::State>> liveBatches;

int SyncFileSystemOf(const std::filesystem::path& folder) {
  // The hook is asked before any real call, so an injected fault is noted and returned as a failed
  // syncfs would be.
  if (const FileFault fault = AskFileFaultHook(FileOperation::kSync, folder); fault.fail) {
    NoteFileFailure(folder, fault.error);
    return fault.error;
  }
  FileDescriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root.IsOpen()) return errno;
  if (::syncfs(root.Get()) != 0) {
    // Copied first, because the calls inside NoteFileFailure may overwrite errno.
    const int failure = errno;
    NoteFileFailure(folder, failure);
    return failure;
  }
  return 0;
}

}  // namespace

SaveBatch::SaveBatch(const std::filesystem::path& folder, Kind kind) : state(std::make_shared<State>()) {
  state->root = AbsoluteNormal(folder);
  state->kind = kind;
  std::lock_guard lock(batchesMutex);
  liveBatches.push_back(state);
}

SaveBatch::~SaveBatch() { Commit(); }

bool SaveBatch::Sync(int* error) {
  if (state->committed) return Commit(error);
  const int failure = SyncFileSystemOf(state->root);
  if (failure == 0) return true;
  if (state->failure == 0) state->failure = failure;
  if (error) *error = failure;
  return false;
}

bool SaveBatch::Commit(int* error) {
  if (!state->committed) {
    {
      std::lock_guard lock(batchesMutex);
      // Unlisted before the flush: a file checked from here on is no longer covered and does its
      // own sync, instead of relying on a syncfs that may already have run.
      liveBatches.erase(std::remove(liveBatches.begin(), liveBatches.end(), state), liveBatches.end());
    }
    state->committed = true;
    const int failure = SyncFileSystemOf(state->root);
    // An earlier Sync failure wins: if Sync failed with EIO and this flush succeeds, Commit still
    // reports EIO.
    if (state->failure == 0) state->failure = failure;
  }
  if (state->failure != 0 && error) *error = state->failure;
  return state->failure == 0;
}

namespace save_batch {

namespace {

bool CoveredByBatch(const std::filesystem::path& file, bool firstSaveOnly) {
  std::lock_guard lock(batchesMutex);
  // Without a live batch the path is not even normalised, which keeps ordinary saves cheap.
  if (liveBatches.empty()) return false;
  const std::filesystem::path absolute = AbsoluteNormal(file);
  return std::any_of(liveBatches.begin(), liveBatches.end(), [&](const auto& batch) {
    return (!firstSaveOnly || batch->kind == SaveBatch::Kind::kFirstSave) && IsInsideFolder(absolute, batch->root);
  });
}

}  // namespace

bool LeavesSyncToBatch(const std::filesystem::path& file) { return CoveredByBatch(file, false); }

bool IsFirstSave(const std::filesystem::path& file) { return CoveredByBatch(file, true); }

}  // namespace save_batch
