#pragma once

#include <vector>

class AnchoredFolder;
class ComponentStore;

// One commit point for a save that spans several stores of one folder (a
// region's twelve types). Each store seals its journal under a temporary
// name; then "region.journal", listing the sealed stores, is renamed into
// place: that rename commits all of them. Afterwards each store finishes
// its own journal and the journals are set aside as spent, for the next
// save to write over (world/save_leftovers.h). An opening that finds
// the region journal hands the sealed journals to their stores (which
// finish them as they open); without it, sealed journals are leftovers of
// a save that never committed and are removed.
namespace world {

class SaveCommit;

inline constexpr const char* kRegionJournalName = "region.journal";

// Commits everything written to the stores since their last commit. False
// when something could not be written: before the commit point every store
// keeps its old content; after it FinishStoreCommit (or the next opening)
// completes the save. Finishes an earlier unfinished commit first.
bool CommitStores(const AnchoredFolder& folder, const std::vector<ComponentStore*>& stores);

// The steps of CommitStores, for a save of many folders (a world's
// regions) that takes each step in every folder before one sync of the
// file system (core/save_batch.h) makes it durable; a folder whose step
// failed takes no later step. Without a batch each step syncs by itself.
//  1. SealStoreCommit: seals the stores and writes the region journal under
//     a temporary name; `sealed` is false when there is nothing to commit.
//  2. MakeStoreCommit: renames the region journal into place, the commit
//     point.
//  3. ApplyStoreCommit: puts every store's rewrites and index in place,
//     keeping the journals, so an opening still redoes them.
//  4. FinishStoreCommit: sets the journals aside as spent.
// An earlier unfinished commit is finished (FinishStoreCommit) first.
bool SealStoreCommit(const AnchoredFolder& folder, const std::vector<ComponentStore*>& stores, bool& sealed);
bool MakeStoreCommit(const AnchoredFolder& folder, const std::vector<ComponentStore*>& stores);
bool ApplyStoreCommit(const std::vector<ComponentStore*>& stores);

// For a save with a commit point of its own (world/save_commit.h), in place
// of the first two steps: seals the stores as SealStoreCommit does and hands
// the commit the rename of the region journal into place, which it makes
// after its commit point. Once that commit point is made,
// NoteStoreCommitPoint; then steps 3 and 4 as above.
bool SealStoreCommitInto(SaveCommit& commit, const AnchoredFolder& folder, const std::vector<ComponentStore*>& stores,
                         bool& sealed);
void NoteStoreCommitPoint(const std::vector<ComponentStore*>& stores);

// Completes a commit whose finishing failed; true when none is pending.
bool FinishStoreCommit(const AnchoredFolder& folder, const std::vector<ComponentStore*>& stores);

// Runs before the folder's stores are opened: takes up an interrupted
// commit and removes files that interrupted saves left behind. Throws
// std::runtime_error, naming the file, for a region journal that is
// damaged or cannot be read or taken up (nothing is changed then).
void RecoverStoreCommit(const AnchoredFolder& folder);

// Runs once the stores have opened (finishing their journals), and ends a
// commit: the region journal has served and is set aside as spent
// (world/save_leftovers.h).
bool DropRegionJournal(const AnchoredFolder& folder);

}  // namespace world
