#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/anchored_folder.h"
#include "world/region_save_ledger.h"

namespace world {
class SaveCommit;
}

// An entity's component mask and the grid cell of the region holding its
// components.
struct EntityIdTableEntry {
  uint64_t mask = 0;  // 0: no live entity under this id
  uint8_t regionX = 0;
  uint8_t regionZ = 0;
  uint8_t padding[6] = {};
};

static_assert(sizeof(EntityIdTableEntry) == 16);

// The world's register of region entities. Ids are handed out by counting
// up and never reused; the table keeps entries only for the ids that are
// live (or placed nowhere yet), so memory and "entity.index" grow with
// what lives, not with every id ever handed out. The file holds the count
// of ids handed out and those entries (see world/entity_table_file.h); the
// older form, a count and an entry for every id, still loads.
//
// Add, Find and Lookup may run on several threads at once. An entry does
// not move while its entity lives: a pointer from Find stays valid until
// the entity is removed (NoteRemoved), which the region manager does with
// its mutex held, inside a task holding the entity's region. Under that
// mutex or inside such a task the pointer is safe; elsewhere Lookup copies
// the entry. The entry of a removed entity is gone: Find no longer gives it.
class EntityIdTable {
 public:
  // The cell coordinates are single bytes.
  static constexpr uint32_t kMaxRegionsPerSide = 256;

  // Loads "entity.index" from `folder` (never through a link). A missing
  // file is an empty table; a damaged or unreadable one throws
  // std::runtime_error.
  explicit EntityIdTable(AnchoredFolder folder);
  explicit EntityIdTable(const std::filesystem::path& folder);
  // Saves the table (one that follows region saves, unless the file holds
  // it already).
  ~EntityIdTable();
  EntityIdTable(const EntityIdTable&) = delete;
  EntityIdTable& operator=(const EntityIdTable&) = delete;

  // Throws std::length_error when a grid of that many regions per side
  // cannot be recorded.
  static void CheckRegionsPerSide(uint32_t regionsPerSide);
  // An entry for that cell; throws std::out_of_range when a coordinate does
  // not fit its byte.
  static EntityIdTableEntry MakeEntry(uint64_t mask, uint32_t regionX, uint32_t regionZ);

  void Load();
  // Replaces the file atomically; false (logged) when it cannot be written.
  bool Save();
  // Saves unless the file holds every id handed out already and places no
  // entity removed since. Region saves call it before their commit point,
  // so that no store on disk ever holds an id that the table on disk would
  // hand out again after a crash, and so that a store that no longer holds
  // a removed entity is not taken for one that lost it.
  bool CommitIds();

  // From now on the file holds the table as the region stores on disk hold
  // the entities (the saved entries) rather than as they stand in memory:
  // an entity is placed in a region once that region's save has committed
  // it (NoteRegionSaved), ids handed out since are written as placed
  // nowhere (mask 0, their cell as it is now). The region manager's table
  // does so, so that a crash between saves never leaves the file placing
  // an entity in a region whose stores do not hold it.
  void FollowRegionSaves();
  // Whether the saved entries place the entity in that cell while it is
  // still live: a region it left must then keep it in its stores.
  bool KeepsDeparted(uint32_t id, uint32_t regionX, uint32_t regionZ);
  // The region of that cell has committed `content` to its stores.
  void NoteRegionSaved(uint32_t regionX, uint32_t regionZ, const world::SavedRegionContent& content);
  // Saves unless the file holds the saved entries and every id already.
  bool CommitSaved();
  // A save of every region at one commit point (world/save_commit.h), the
  // file among its files: the saved entries noted from now on stand once
  // the commit point is made, and are put back as they were, with the ids
  // counted as saved, when the commit is abandoned. The entities removed
  // since the last save are placed nowhere in them at once: the stores of
  // such a save no longer hold them.
  void JoinCommit(world::SaveCommit& commit);
  // From now on the file is never written again, not even as the table
  // goes: a closed or dropped world's table stays as its last save left it.
  void StopSaving();
  // The entity's mask became 0: a removal, which is final. Its entry goes
  // (pointers to it die); the next CommitIds places it nowhere in the file,
  // and from then on no opening takes it back from a store.
  void NoteRemoved(uint32_t id);
  // Sets an entry, in memory and in the saved entries alike: how an opening
  // makes the table agree with the stores. Counts `id` as handed out; an
  // entry of mask 0 removes the id.
  void SetAgreed(uint32_t id, const EntityIdTableEntry& entry);
  // Every id the table names, in id order: the live entries and the ids
  // placed nowhere (mask 0, the cell where their region may hold them).
  // An id handed out and not named is gone for good.
  std::vector<std::pair<uint32_t, EntityIdTableEntry>> Named() const;
  // Drops the ids that a file of the earlier form placed nowhere and that
  // are not live: once an opening has agreed with the stores, nothing holds
  // them (that form names every id, removed ones too).
  void ForgetLoadedNowhere();

  // For a live id points `entry` at its entry and returns true; for an id
  // added with mask 0 (or whose mask was set to 0 in place) points at it and
  // returns false; otherwise returns false and leaves `entry` as it was.
  bool Find(uint32_t id, EntityIdTableEntry*& entry);
  // Copies the live entry of `id` into `entry` and returns true; false
  // (leaving `entry` as it was) when the id has none.
  bool Lookup(uint32_t id, EntityIdTableEntry& entry) const;
  // Appends a copy and returns its id, the new count.
  uint32_t Add(const EntityIdTableEntry& entry);
  // The number of ids handed out.
  uint32_t Count() const;

  const std::filesystem::path& GetFolder() const { return folder; }
  std::filesystem::path GetPath() const { return folder / "entity.index"; }

 private:
  using Entries = std::unordered_map<uint32_t, EntityIdTableEntry>;

  // Places nowhere, in the saved entries, the entities removed since;
  // whether there were any. With saveMutex held.
  bool UnplaceRemoved();

  AnchoredFolder saveFolder;
  std::filesystem::path folder;
  // Nodes never move, whatever is added or removed around them.
  Entries entries;
  uint32_t count = 0;
  mutable std::shared_mutex mutex;
  // Orders saves, so that a later save never loses to an earlier one.
  std::mutex saveMutex;
  // Ids handed out in the file as last loaded or saved; guarded by saveMutex.
  uint32_t committedCount = 0;
  // The saved entries, while the table follows region saves: the entities
  // placed in a region (mask non-zero). Their own mutex, so that asking
  // about them never waits for a file being written. Locked after
  // saveMutex and before mutex.
  mutable std::mutex viewMutex;
  bool followsRegionSaves = false;
  Entries saved;
  bool savedChanged = false;
  // Ids removed since the last CommitIds (NoteRemoved).
  std::vector<uint32_t> removedSince;
  // Set by StopSaving; guarded by saveMutex.
  bool saving = true;
  // Ids placed nowhere that are not live, in id order: those a file of the
  // current form placed so, and those an opening found held by no store
  // (lost until their store comes back).
  std::vector<std::pair<uint32_t, EntityIdTableEntry>> nowhere;
  // Those a file of the earlier form placed so, until an opening settles
  // them (ForgetLoadedNowhere).
  std::vector<std::pair<uint32_t, EntityIdTableEntry>> loadedNowhere;
};
