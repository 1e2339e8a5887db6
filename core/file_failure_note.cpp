#include "core/file_failure_note.h"

#include <errno.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "core/folder_paths.h"

struct FileFailureNote::State {
  std::filesystem::path root;
  int error = 0;
  std::filesystem::path path;
};

namespace {

std::mutex notesMutex;
std::vector<std::shared_ptr<FileFailureNote::State>> liveNotes;
// Spares the lock and the path work while no note lives.
std::atomic<int> liveCount{0};

}  // namespace

FileFailureNote::FileFailureNote(const std::filesystem::path& folder) : state(std::make_shared<State>()) {
  state->root = AbsoluteNormal(folder);
  std::lock_guard lock(notesMutex);
  liveNotes.push_back(state);
  ++liveCount;
}

FileFailureNote::~FileFailureNote() {
  std::lock_guard lock(notesMutex);
  liveNotes.erase(std::remove(liveNotes.begin(), liveNotes.end(), state), liveNotes.end());
  --liveCount;
}

int FileFailureNote::FirstError() const {
  std::lock_guard lock(notesMutex);
  return state->error;
}

std::filesystem::path FileFailureNote::FirstPath() const {
  std::lock_guard lock(notesMutex);
  return state->path;
}

void NoteFileFailure(const std::filesystem::path& path, int error) {
  // A missing file is an answer its callers act on (nothing to take up or
  // to remove), not a change the disk refused.
  if (error == 0 || error == ENOENT || liveCount.load() == 0) return;
  const std::filesystem::path absolute = AbsoluteNormal(path);
  std::lock_guard lock(notesMutex);
  for (const auto& note : liveNotes) {
    if (note->error != 0 || !IsInsideFolder(absolute, note->root)) continue;
    note->error = error;
    note->path = path;
  }
}
