/*
 * Keeps a process-wide list of live stagings, each pairing a normalised root folder with a stager.
 * A ReplaceStaging adds its state on construction and takes it out on destruction;
 * replace_staging::Stage searches the list for a root that holds the new file's folder and passes
 * the file to that stager.
 */
#include "core/replace_staging.h"

#include <algorithm>
#include <mutex>

#include "core/anchored_folder.h"
#include "core/folder_paths.h"

struct ReplaceStaging::State {
  std::filesystem::path root;
  ReplaceStager* stager = nullptr;
};

namespace {

// Held while a stager is called, so that no staging ends under it.
std::mutex stagingsMutex;
std::vector<std::shared_ptr<ReplaceStaging::State>> liveStagings;

}  // namespace

ReplaceStaging::ReplaceStaging(const std::filesystem::path& folder, ReplaceStager& stager)
    : state(std::make_shared<State>()) {
  state->root = AbsoluteNormal(folder);
  state->stager = &stager;
  std::lock_guard lock(stagingsMutex);
  liveStagings.push_back(state);
}

ReplaceStaging::~ReplaceStaging() {
  // Waits for a Stage call in progress, so the stager may be destroyed once this returns. A stager
  // must not end a staging from within its own Stage, as the mutex is not recursive.
  std::lock_guard lock(stagingsMutex);
  liveStagings.erase(std::remove(liveStagings.begin(), liveStagings.end(), state), liveStagings.end());
}

namespace replace_staging {

bool Stage(const AnchoredFolder& folder, const std::string& temporary, const std::string& target,
           const std::vector<std::string_view>& pieces) {
  std::lock_guard lock(stagingsMutex);
  if (liveStagings.empty()) return false;
  const std::filesystem::path absolute = AbsoluteNormal(folder.GetPath());
  for (const auto& staging : liveStagings) {
    // The first match in construction order decides: when its stager refuses, no later staging is
    // asked.
    if (IsInsideFolder(absolute, staging->root)) return staging->stager->Stage(folder, temporary, target, pieces);
  }
  return false;
}

}  // namespace replace_staging
