#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AnchoredFolder;

// Replacements held back for one commit point of a save of many files.
// While a ReplaceStaging lives, ReplaceFileAtomically and
// ReplaceFilesAtomically (core/file_replace.h) of a file under its folder,
// from any thread, write the new file under its temporary name as ever but
// leave the target alone: the staging's stager takes the new file and puts
// it in place at its own commit point (world/save_commit.h), or removes it.
class ReplaceStager {
 public:
  virtual ~ReplaceStager() = default;
  // The new file `temporary`, which holds `pieces` (flushed, or left to a
  // live save batch), stands beside `target` in `folder`. False when the
  // stager takes nothing more: the replacement then goes ahead at once.
  virtual bool Stage(const AnchoredFolder& folder, const std::string& temporary, const std::string& target,
                     const std::vector<std::string_view>& pieces) = 0;
};

class ReplaceStaging {
 public:
  // The stager must outlive the staging.
  ReplaceStaging(const std::filesystem::path& folder, ReplaceStager& stager);
  ~ReplaceStaging();
  ReplaceStaging(const ReplaceStaging&) = delete;
  ReplaceStaging& operator=(const ReplaceStaging&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state;
};

namespace replace_staging {

// Hands the new file to the stager of a live staging whose folder holds
// it; false when there is none, or it took nothing.
bool Stage(const AnchoredFolder& folder, const std::string& temporary, const std::string& target,
           const std::vector<std::string_view>& pieces);

}  // namespace replace_staging
