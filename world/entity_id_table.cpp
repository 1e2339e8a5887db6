/*
 * Maps entity ids to a component mask and region cell, and keeps that map with the count of ids
 * handed out in one file. Live entries change at once in memory; once the table follows region
 * saves, a second map records what the stores on disk hold, and the file is written from that one.
 * Region saves update the second map through NoteRegionSaved, and CommitSaved then writes it.
 * Nested locks go saveMutex, viewMutex, mutex, and the file itself is written under saveMutex
 * alone, so lookups don't wait for the disk.
 */
#include "world/entity_id_table.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/file_error.h"
#include "core/file_read.h"
#include "core/file_replace.h"
#include "world/entity_table_file.h"
#include "world/save_commit.h"

namespace {

// Load and Save open the file by this name, while GetPath in the header spells it out again; the
// two must stay equal.
constexpr const char* kFileName = "entity.index";

// Sorts by id; of an id named more than once the first naming stays.
void KeepFirstOfEachId(std::vector<std::pair<uint32_t, EntityIdTableEntry>>& named) {
  // The sort has to be stable: callers append their lists in order of precedence, and unique keeps
  // the first of equal neighbours. With id 7 in both the live entries and nowhere, the live one
  // stays.
  std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  named.erase(std::unique(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
              named.end());
}

}  // namespace

// The path is read from saveFolder, not from the moved-from parameter, which works because
// saveFolder is declared before folder. If Load throws, the destructor doesn't run, so an
// unreadable file isn't replaced by an empty table.
EntityIdTable::EntityIdTable(AnchoredFolder folder) : saveFolder(std::move(folder)), folder(saveFolder.GetPath()) {
  Load();
}

EntityIdTable::EntityIdTable(const std::filesystem::path& folder) : EntityIdTable(AnchoredFolder(folder)) {}

EntityIdTable::~EntityIdTable() {
  {
    // Released before the save below, because CommitSaved and Save lock saveMutex themselves and
    // it is not recursive.
    std::lock_guard guard(saveMutex);
    if (!saving) return;
  }
  // A table that follows region saves has written what they left already.
  if (followsRegionSaves)
    CommitSaved();
  else
    Save();
}

void EntityIdTable::CheckRegionsPerSide(uint32_t regionsPerSide) {
  // Exactly 256 passes, as the cells then run from 0 to 255.
  if (regionsPerSide > kMaxRegionsPerSide)
    throw std::length_error("a world of " + std::to_string(regionsPerSide) +
                            " regions per side cannot be recorded: the entity id table keeps region cells "
                            "in single bytes, so at most " +
                            std::to_string(kMaxRegionsPerSide) + " regions per side are possible");
}

EntityIdTableEntry EntityIdTable::MakeEntry(uint64_t mask, uint32_t regionX, uint32_t regionZ) {
  // Without this check the casts below would wrap: cell 256 would be recorded as cell 0.
  if (regionX >= kMaxRegionsPerSide || regionZ >= kMaxRegionsPerSide)
    throw std::out_of_range("region cell (" + std::to_string(regionX) + ", " + std::to_string(regionZ) +
                            ") does not fit the entity id table's single-byte cell coordinates");
  EntityIdTableEntry entry;
  entry.mask = mask;
  entry.regionX = static_cast<uint8_t>(regionX);
  entry.regionZ = static_cast<uint8_t>(regionZ);
  return entry;
}

void EntityIdTable::Load() {
  std::filesystem::path path = GetPath();
  std::string bytes;
  int error = 0;
  world::EntityTableContent content;
  switch (ReadWholeFile(saveFolder, kFileName, bytes, &error)) {
    case ReadFileResult::kMissing:
      break;
    case ReadFileResult::kFailed:
      // Starting empty would hand out ids that are in use.
      throw std::runtime_error("entity id table: cannot read \"" + path.string() + "\": " + DescribeFileError(error));
    case ReadFileResult::kRead:
      content = world::DecodeEntityTable(bytes, path);
      break;
  }
  Entries loaded;
  std::vector<std::pair<uint32_t, EntityIdTableEntry>> nowhere;
  for (const auto& [id, entry] : content.named) {
    if (entry.mask != 0)
      loaded.emplace(id, entry);
    else
      nowhere.emplace_back(id, entry);
  }
  // Locked only once the file is read, decoded and sorted into local containers, so an error
  // thrown on the way leaves the table as it was.
  std::scoped_lock lock(saveMutex, viewMutex, mutex);
  entries = std::move(loaded);
  count = content.count;
  committedCount = content.count;
  this->nowhere.clear();
  loadedNowhere.clear();
  (content.earlierForm ? loadedNowhere : this->nowhere) = std::move(nowhere);
}

bool EntityIdTable::Save() {
  std::lock_guard guard(saveMutex);
  if (!saving) return false;
  world::EntityTableContent content;
  bool viewWritten = false;
  {
    std::lock_guard viewing(viewMutex);
    std::shared_lock lock(mutex);
    // The flag is cleared together with taking the snapshot. A change noted while the file is
    // being written sets it again, so the next CommitSaved writes once more; a refused write puts
    // it back below.
    viewWritten = followsRegionSaves && savedChanged;
    savedChanged = false;
    content.count = count;
    auto& named = content.named;
    named.reserve(entries.size() + saved.size() + nowhere.size() + loadedNowhere.size());
    if (followsRegionSaves) {
      // Named first, so these win over the same ids in the nowhere lists when duplicates are
      // dropped.
      named.assign(saved.begin(), saved.end());
      // Ids handed out since, or gone from their region's stores while
      // they live, are placed nowhere, in the cell they are in now.
      for (const auto& [id, entry] : entries)
        if (!saved.contains(id)) named.emplace_back(id, MakeEntry(0, entry.regionX, entry.regionZ));
    } else {
      named.assign(entries.begin(), entries.end());
    }
    // What is placed nowhere, unless named above.
    named.insert(named.end(), nowhere.begin(), nowhere.end());
    named.insert(named.end(), loadedNowhere.begin(), loadedNowhere.end());
  }
  KeepFirstOfEachId(content.named);
  // A file naming an id beyond its count would not load again.
  if (!content.named.empty()) content.count = std::max(content.count, content.named.back().first);
  const std::string bytes = world::EncodeEntityTable(content);
  // A file the disk refuses is noted for whoever saves (core/file_failure_note.h).
  if (!ReplaceFileAtomically(saveFolder, kFileName, bytes)) {
    if (viewWritten) {
      std::lock_guard viewing(viewMutex);
      savedChanged = true;
    }
    return false;
  }
  // Takes the count that was written, not the current one: ids handed out during the write still
  // exceed it and make the next commit save again.
  committedCount = content.count;
  return true;
}

bool EntityIdTable::CommitIds() {
  {
    std::lock_guard guard(saveMutex);
    if (Count() <= committedCount && !UnplaceRemoved()) return true;
  }
  return Save();
}

void EntityIdTable::JoinCommit(world::SaveCommit& commit) {
  std::scoped_lock lock(saveMutex, viewMutex);
  if (!followsRegionSaves) return;
  // What the file and the stores on disk hold until the commit point.
  struct Before {
    Entries saved;
    bool savedChanged;
    std::vector<uint32_t> removedSince;
    uint32_t committedCount;
  };
  // Copied before the removals are applied below, so that abandoning the commit also brings back
  // the entries they erase. Live entries aren't part of it and stay as they are. If id 5 was
  // removed before the save and 9 during it, the restored list is 5, 9.
  auto before = std::make_shared<Before>(Before{saved, savedChanged, removedSince, committedCount});
  commit.OnAbandoned([this, before] {
    std::scoped_lock restoring(saveMutex, viewMutex);
    saved = std::move(before->saved);
    savedChanged = before->savedChanged;
    // Removed while the save ran too: those stay to be placed nowhere.
    before->removedSince.insert(before->removedSince.end(), removedSince.begin(), removedSince.end());
    removedSince = std::move(before->removedSince);
    committedCount = before->committedCount;
  });
  // The erase stands first in the condition because || would skip it once the flag is true.
  for (const uint32_t id : removedSince) savedChanged = saved.erase(id) != 0 || savedChanged;
  removedSince.clear();
}

void EntityIdTable::StopSaving() {
  std::lock_guard guard(saveMutex);
  saving = false;
}

// The live entry goes at once, but the saved one stays for now, since the region's store on disk
// still holds the entity.
void EntityIdTable::NoteRemoved(uint32_t id) {
  std::scoped_lock lock(viewMutex, mutex);
  entries.erase(id);
  if (followsRegionSaves) removedSince.push_back(id);
}

bool EntityIdTable::UnplaceRemoved() {
  std::lock_guard viewing(viewMutex);
  bool any = false;
  for (const uint32_t id : removedSince) any = saved.erase(id) != 0 || any;
  removedSince.clear();
  savedChanged = savedChanged || any;
  return any;
}

// Whatever is live at this moment is taken as already held by the stores, so the entries should
// agree with them before this is called.
void EntityIdTable::FollowRegionSaves() {
  std::scoped_lock lock(viewMutex, mutex);
  saved.clear();
  for (const auto& [id, entry] : entries)
    if (entry.mask != 0) saved.emplace(id, entry);
  followsRegionSaves = true;
}

// Say entity 7 was saved in cell (2, 3) and has moved to (2, 4). This returns true for (2, 3)
// until the save of (2, 4) places it there, so one of the two stores holds it throughout.
bool EntityIdTable::KeepsDeparted(uint32_t id, uint32_t regionX, uint32_t regionZ) {
  std::lock_guard viewing(viewMutex);
  if (!followsRegionSaves) return false;
  const auto placed = saved.find(id);
  if (placed == saved.end() || placed->second.regionX != regionX || placed->second.regionZ != regionZ) return false;
  std::shared_lock lock(mutex);
  const auto live = entries.find(id);
  return live != entries.end() && live->second.mask != 0;
}

// Works in three passes: the entities the region holds are placed here, those it keeps for another
// region get their mask refreshed, and what neither pass saw is swept out. The flag is set only on
// a real difference, so saving an unchanged region causes no table write.
void EntityIdTable::NoteRegionSaved(uint32_t regionX, uint32_t regionZ, const world::SavedRegionContent& content) {
  std::lock_guard viewing(viewMutex);
  if (!followsRegionSaves) return;
  const auto inCell = [&](const EntityIdTableEntry& entry) {
    return entry.regionX == regionX && entry.regionZ == regionZ;
  };
  std::unordered_set<uint32_t> present;
  for (const auto& [mask, id] : content.held) {
    // Id 0 is never handed out, because Add counts up before it assigns.
    if (id == 0) continue;
    present.insert(id);
    const auto placed = saved.find(id);
    if (placed != saved.end() && placed->second.mask == mask && inCell(placed->second)) continue;
    if (mask == 0) {
      savedChanged = saved.erase(id) != 0 || savedChanged;
      continue;
    }
    saved[id] = MakeEntry(mask, regionX, regionZ);
    savedChanged = true;
  }
  // Kept only while placed here; placed elsewhere meanwhile, they stay so.
  for (const auto& [mask, id] : content.kept) {
    const auto placed = saved.find(id);
    // Had the entity's new region been saved first, its entry names that cell already, and this
    // older copy must not pull it back.
    if (placed == saved.end() || !inCell(placed->second)) continue;
    present.insert(id);
    if (placed->second.mask == mask || mask == 0) continue;
    placed->second.mask = mask;
    savedChanged = true;
  }
  // The masks written whole hold nothing else: what was placed there is gone.
  for (auto at = saved.begin(); at != saved.end();) {
    const EntityIdTableEntry& entry = at->second;
    // An entry goes only if it is in this cell, its mask was written and neither pass saw it. With
    // masks {3} written, an unseen entity of mask 3 is erased, while one of mask 5 stays, as this
    // save says nothing about it.
    if (!inCell(entry) || !content.masks.contains(entry.mask) || present.contains(at->first)) {
      ++at;
      continue;
    }
    at = saved.erase(at);
    savedChanged = true;
  }
}

bool EntityIdTable::CommitSaved() {
  {
    std::scoped_lock lock(saveMutex, viewMutex);
    if (!savedChanged && Count() <= committedCount) return true;
  }
  return Save();
}

void EntityIdTable::SetAgreed(uint32_t id, const EntityIdTableEntry& entry) {
  if (id == 0) return;
  std::scoped_lock lock(viewMutex, mutex);
  // Keeps Add from handing out an id found in a store: with a count of 10 and id 15, the next new
  // id is 16.
  count = std::max(count, id);
  // Held by no store, it stays placed nowhere in its cell: should the store
  // come back, the next opening finds it there.
  const auto byId = [](const auto& named, uint32_t key) { return named.first < key; };
  // Taken out of both lists first, so the id ends up either live or nowhere, and once only. The
  // binary search relies on the lists being in id order, which the insertion below preserves.
  for (auto* list : {&nowhere, &loadedNowhere}) {
    const auto at = std::lower_bound(list->begin(), list->end(), id, byId);
    if (at != list->end() && at->first == id) list->erase(at);
  }
  if (entry.mask != 0) {
    entries[id] = entry;
  } else {
    entries.erase(id);
    nowhere.insert(std::lower_bound(nowhere.begin(), nowhere.end(), id, byId), {id, entry});
  }
  if (!followsRegionSaves) return;
  if (entry.mask != 0)
    saved[id] = entry;
  else
    saved.erase(id);
  savedChanged = true;
}

std::vector<std::pair<uint32_t, EntityIdTableEntry>> EntityIdTable::Named() const {
  std::vector<std::pair<uint32_t, EntityIdTableEntry>> named;
  {
    std::scoped_lock lock(viewMutex);
    std::shared_lock reading(mutex);
    named.reserve(entries.size() + nowhere.size() + loadedNowhere.size());
    named.assign(entries.begin(), entries.end());
    named.insert(named.end(), nowhere.begin(), nowhere.end());
    named.insert(named.end(), loadedNowhere.begin(), loadedNowhere.end());
  }
  // Sorted after the locks are released, as the list is a local copy.
  KeepFirstOfEachId(named);
  return named;
}

void EntityIdTable::ForgetLoadedNowhere() {
  std::scoped_lock lock(saveMutex, viewMutex);
  if (loadedNowhere.empty()) return;
  loadedNowhere.clear();
  loadedNowhere.shrink_to_fit();
  // Marks a change only when following region saves, so that the next CommitSaved rewrites the
  // file without these ids.
  savedChanged = savedChanged || followsRegionSaves;
}

bool EntityIdTable::Find(uint32_t id, EntityIdTableEntry*& entry) {
  std::shared_lock lock(mutex);
  const auto found = entries.find(id);
  if (found == entries.end()) return false;
  entry = &found->second;
  return entry->mask != 0;
}

bool EntityIdTable::Lookup(uint32_t id, EntityIdTableEntry& entry) const {
  std::shared_lock lock(mutex);
  const auto found = entries.find(id);
  if (found == entries.end() || found->second.mask == 0) return false;
  // Copied under the lock, so the caller's entry stays usable even if the entity is removed right
  // afterwards.
  entry = found->second;
  return true;
}

uint32_t EntityIdTable::Add(const EntityIdTableEntry& entry) {
  std::unique_lock lock(mutex);
  // Tested before counting up, since a wrap to 0 would start handing out used ids again.
  if (count >= std::numeric_limits<uint32_t>::max())
    throw std::overflow_error("entity id table: all 32-bit entity ids are taken");
  ++count;
  entries.emplace(count, entry);
  return count;
}

uint32_t EntityIdTable::Count() const {
  std::shared_lock lock(mutex);
  return count;
}
