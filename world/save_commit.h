#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/anchored_folder.h"
#include "core/replace_staging.h"
#include "core/save_batch.h"
#include "world/save_journal.h"

namespace world {

inline constexpr const char* kSaveJournalName = "save.journal";

// One commit point for a save that spans many files under one folder (a
// world's folder, or a region manager's "Component"): whatever fails, and
// wherever the process dies, the folder afterwards holds the last whole
// save or the new one, never a mix.
//
// While the commit lives, a file replaced atomically under the folder
// (core/file_replace.h) is staged: its new bytes wait under a temporary
// name beside it (core/replace_staging.h). Saves that commit files of their
// own add renames (a region's journal, world/region_journal.h). Then:
//  1. Seal writes the journal "save.journal.new" naming every staged file
//     and rename, syncs the file system, and swaps each staged file with
//     the one it replaces (ExchangeFiles): a file that cannot be replaced
//     (busy, read-only) stops the save here, while nothing counts yet. The
//     old bytes then stand under the temporary names, and a reader of the
//     file meanwhile always finds one whole file there.
//  2. MakeCommitPoint renames the journal "save.journal" and syncs: the
//     commit point. The steps given to OnCommitted run once the rename is
//     made; when only the sync fails, the commit counts as made
//     (IsCommitted) but unfinished: nothing of it may be changed before
//     that sync, and the next opening or save of the folder finishes it.
//  3. Apply makes the renames and removes the old bytes (no sync).
//  4. Finish sets the journal aside as spent (world/save_leftovers.h) and
//     syncs.
// The syncs are those of a save batch of the folder (core/save_batch.h),
// so a save of many files syncs the file system four times in all. A
// commit abandoned before its commit point (destroyed, or a step failed)
// puts every file it swapped back, removes what it staged and runs the
// steps given to OnAbandoned, latest first. What a process that died left
// is taken up when the folder opens again (RecoverSaveCommit). File errors
// are not thrown: the steps return false, with `error` set.
class SaveCommit : public ReplaceStager {
 public:
  // Finishes first a commit that an earlier save of the folder left
  // unfinished; when that fails, Seal fails.
  explicit SaveCommit(AnchoredFolder root);
  ~SaveCommit() override;
  SaveCommit(const SaveCommit&) = delete;
  SaveCommit& operator=(const SaveCommit&) = delete;

  // ReplaceStager: the new file joins the save; a second one for the same
  // target replaces the first. False once the commit is sealed.
  bool Stage(const AnchoredFolder& folder, const std::string& temporary, const std::string& target,
             const std::vector<std::string_view>& pieces) override;
  // A rename in a folder below the root, made after the commit point;
  // `from` must be there, written and flushed, by the time Seal runs.
  void StageRename(const AnchoredFolder& folder, std::string from, std::string to);
  // Steps for the bookkeeping of what is saved, run at the commit point or
  // when the commit is abandoned.
  void OnCommitted(std::function<void()> step);
  void OnAbandoned(std::function<void()> step);

  bool Seal(int* error = nullptr);
  bool MakeCommitPoint(int* error = nullptr);
  bool Apply(int* error = nullptr);
  // One sync of the file system, for the savers' own steps after Apply.
  bool Sync(int* error = nullptr);
  bool Finish(int* error = nullptr);
  // Seal, MakeCommitPoint, Apply and Finish; true once the commit point is
  // made, whatever fails after it (the next opening finishes it).
  bool Commit(int* error = nullptr);

  bool IsCommitted() const { return step == Step::kCommitted || step == Step::kFinished; }
  const AnchoredFolder& GetRoot() const { return root; }

 private:
  enum class Step { kOpen, kSealed, kCommitted, kFinished, kAbandoned };
  struct Change {
    SaveJournalEntry entry;
    AnchoredFolder folder;  // as the saver reached it
    bool exchanged = false;
  };

  // Where the folder lies below the root ("" for the root); false when it
  // does not.
  bool FolderBelowRoot(const AnchoredFolder& folder, std::string& relative) const;
  bool Fail(int* error, int reason);
  void Abandon();

  AnchoredFolder root;
  std::mutex mutex;  // Stage runs on any thread
  std::vector<Change> changes;
  std::vector<std::function<void()>> committedSteps;
  std::vector<std::function<void()>> abandonedSteps;
  Step step = Step::kOpen;
  bool journalWritten = false;
  // errno of finishing the earlier commit, or of the first failed step.
  int failure = 0;
  std::optional<SaveBatch> batch;
  std::unique_ptr<ReplaceStaging> staging;
};

// Runs when the folder opens, before anything in it is read: finishes a
// commit that a process left after its commit point, or puts back what one
// changed before it, and removes what either staged. Throws
// std::runtime_error naming the file for a committed journal that is
// damaged or cannot be taken up (nothing of the save is read then).
void RecoverSaveCommit(const AnchoredFolder& root);

}  // namespace world
