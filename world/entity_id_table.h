#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "core/anchored_folder.h"
#include "world/region_save_ledger.h"

// An entity's component mask and the grid cell of the region holding its
// components; also the 16-byte form in "entity.index".
struct EntityIdTableEntry {
  uint64_t mask = 0;  // 0: no live entity under this id
  uint8_t regionX = 0;
  uint8_t regionZ = 0;
  uint8_t padding[6] = {};
};

static_assert(sizeof(EntityIdTableEntry) == 16);

// The world's register of region entities: the entry of id n is the n-th
// entry; ids are handed out by appending and never reused. The file
// "entity.index" holds a u32 count and the entries in id order.
//
// Add and Find may run on several threads at once. Entries never move, so
// a pointer from Find stays valid for the table's life (callers still
// change an entry only inside a task that owns that entity).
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
  // a removed entity is not taken for one that lost it (a store still
  // holding it gives it back: see world/entity_table_agreement.h).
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
  // The entity's mask became 0: a removal, which is final. The next
  // CommitIds places it nowhere in the file.
  void NoteRemoved(uint32_t id);
  // Sets an entry, in memory and in the saved entries alike: how an opening
  // makes the table agree with the stores. Grows the table to `id`.
  void SetAgreed(uint32_t id, const EntityIdTableEntry& entry);

  // For 1 <= id <= count points `entry` at the id's entry and returns
  // whether its mask is non-zero; otherwise returns false and leaves
  // `entry` as it was.
  bool Find(uint32_t id, EntityIdTableEntry*& entry);
  // Appends a copy and returns its id, the new count.
  uint32_t Add(const EntityIdTableEntry& entry);
  uint32_t Count() const;

  const std::filesystem::path& GetFolder() const { return folder; }
  std::filesystem::path GetPath() const { return folder / "entity.index"; }

 private:
  // Places nowhere, in the saved entries, the entities removed since;
  // whether there were any. With saveMutex held.
  bool UnplaceRemoved();

  AnchoredFolder saveFolder;
  std::filesystem::path folder;
  std::deque<EntityIdTableEntry> entries;
  mutable std::shared_mutex mutex;
  // Orders saves, so that a later save never loses to an earlier one.
  std::mutex saveMutex;
  // Entries in the file as last loaded or saved; guarded by saveMutex.
  uint32_t committedCount = 0;
  // The saved entries, while the table follows region saves. Their own
  // mutex, so that asking about them never waits for a file being written.
  // Locked after saveMutex and before mutex.
  mutable std::mutex viewMutex;
  bool followsRegionSaves = false;
  std::deque<EntityIdTableEntry> saved;
  bool savedChanged = false;
  // Ids removed since the last CommitIds (NoteRemoved).
  std::vector<uint32_t> removedSince;
};
