#include "world/entity_id_table.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "core/debug_log.h"
#include "core/file_error.h"
#include "core/file_read.h"
#include "core/file_replace.h"
#include "world/little_endian.h"

namespace {

constexpr const char* kFileName = "entity.index";
constexpr size_t kCountSize = 4;
constexpr size_t kEntrySize = sizeof(EntityIdTableEntry);

}  // namespace

EntityIdTable::EntityIdTable(AnchoredFolder folder) : saveFolder(std::move(folder)), folder(saveFolder.GetPath()) {
  Load();
}

EntityIdTable::EntityIdTable(const std::filesystem::path& folder) : EntityIdTable(AnchoredFolder(folder)) {}

EntityIdTable::~EntityIdTable() {
  // A table that follows region saves has written what they left already.
  if (followsRegionSaves)
    CommitSaved();
  else
    Save();
}

void EntityIdTable::CheckRegionsPerSide(uint32_t regionsPerSide) {
  if (regionsPerSide > kMaxRegionsPerSide)
    throw std::length_error("a world of " + std::to_string(regionsPerSide) +
                            " regions per side cannot be recorded: the entity id table keeps region cells "
                            "in single bytes, so at most " +
                            std::to_string(kMaxRegionsPerSide) + " regions per side are possible");
}

EntityIdTableEntry EntityIdTable::MakeEntry(uint64_t mask, uint32_t regionX, uint32_t regionZ) {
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
  switch (ReadWholeFile(saveFolder, kFileName, bytes, &error)) {
    case ReadFileResult::kMissing: {
      std::scoped_lock lock(saveMutex, mutex);
      entries.clear();
      committedCount = 0;
      return;
    }
    case ReadFileResult::kFailed:
      // Starting empty would hand out ids that are in use.
      throw std::runtime_error("entity id table: cannot read \"" + path.string() + "\": " + DescribeFileError(error));
    case ReadFileResult::kRead:
      break;
  }
  if (bytes.size() < kCountSize)
    throw std::runtime_error("entity id table \"" + path.string() + "\" is damaged: it holds " +
                             std::to_string(bytes.size()) + " bytes, fewer than its 4-byte count");
  uint32_t count = world::FromLittleEndian<uint32_t>(bytes.data());
  if (count > (bytes.size() - kCountSize) / kEntrySize)
    throw std::runtime_error("entity id table \"" + path.string() + "\" is damaged: its count promises " +
                             std::to_string(count) + " entries but it holds " + std::to_string(bytes.size()) +
                             " bytes");

  std::deque<EntityIdTableEntry> loaded;
  const char* at = bytes.data() + kCountSize;
  for (uint32_t i = 0; i < count; ++i, at += kEntrySize) {
    EntityIdTableEntry entry;
    entry.mask = world::FromLittleEndian<uint64_t>(at);
    entry.regionX = static_cast<uint8_t>(at[8]);
    entry.regionZ = static_cast<uint8_t>(at[9]);
    loaded.push_back(entry);  // padding is ignored and kept zero
  }
  std::scoped_lock lock(saveMutex, mutex);
  entries = std::move(loaded);
  committedCount = count;
}

bool EntityIdTable::Save() {
  std::lock_guard saving(saveMutex);
  std::string bytes;
  uint32_t count = 0;
  bool viewWritten = false;
  {
    std::lock_guard viewing(viewMutex);
    std::shared_lock lock(mutex);
    viewWritten = followsRegionSaves && savedChanged;
    savedChanged = false;
    count = static_cast<uint32_t>(entries.size());
    if (followsRegionSaves) {
      // Ids handed out since are placed nowhere, in the cell they are in now.
      while (saved.size() < entries.size()) saved.push_back(EntityIdTableEntry{});
      for (size_t k = 0; k < entries.size(); ++k) {
        if (saved[k].mask != 0) continue;
        saved[k].regionX = entries[k].regionX;
        saved[k].regionZ = entries[k].regionZ;
      }
    }
    const std::deque<EntityIdTableEntry>& written = followsRegionSaves ? saved : entries;
    bytes.reserve(kCountSize + count * kEntrySize);
    world::AppendLittleEndian(bytes, count);
    for (uint32_t k = 0; k < count; ++k) {
      const EntityIdTableEntry& entry = written[k];
      world::AppendLittleEndian(bytes, entry.mask);
      bytes.push_back(static_cast<char>(entry.regionX));
      bytes.push_back(static_cast<char>(entry.regionZ));
      bytes.append(6, '\0');
    }
  }
  int error = 0;
  if (!ReplaceFileAtomically(saveFolder, kFileName, bytes, &error)) {
    DebugLog("entity id table: cannot save \"" + GetPath().string() + "\": " + DescribeFileError(error));
    if (viewWritten) {
      std::lock_guard viewing(viewMutex);
      savedChanged = true;
    }
    return false;
  }
  committedCount = count;
  return true;
}

bool EntityIdTable::CommitIds() {
  {
    std::lock_guard saving(saveMutex);
    if (Count() <= committedCount && !UnplaceRemoved()) return true;
  }
  return Save();
}

void EntityIdTable::NoteRemoved(uint32_t id) {
  std::lock_guard viewing(viewMutex);
  if (followsRegionSaves) removedSince.push_back(id);
}

bool EntityIdTable::UnplaceRemoved() {
  std::lock_guard viewing(viewMutex);
  bool any = false;
  for (const uint32_t id : removedSince) {
    if (id == 0 || id > saved.size() || saved[id - 1].mask == 0) continue;
    saved[id - 1].mask = 0;
    any = true;
  }
  removedSince.clear();
  savedChanged = savedChanged || any;
  return any;
}

void EntityIdTable::FollowRegionSaves() {
  std::scoped_lock lock(viewMutex, mutex);
  saved = entries;
  followsRegionSaves = true;
}

bool EntityIdTable::KeepsDeparted(uint32_t id, uint32_t regionX, uint32_t regionZ) {
  std::lock_guard viewing(viewMutex);
  const uint32_t index = id - 1;
  if (!followsRegionSaves || index >= saved.size()) return false;
  const EntityIdTableEntry& placed = saved[index];
  if (placed.mask == 0 || placed.regionX != regionX || placed.regionZ != regionZ) return false;
  std::shared_lock lock(mutex);
  return index < entries.size() && entries[index].mask != 0;
}

void EntityIdTable::NoteRegionSaved(uint32_t regionX, uint32_t regionZ, const world::SavedRegionContent& content) {
  std::lock_guard viewing(viewMutex);
  if (!followsRegionSaves) return;
  const auto inCell = [&](const EntityIdTableEntry& entry) {
    return entry.regionX == regionX && entry.regionZ == regionZ;
  };
  const auto slot = [this](uint32_t id) -> EntityIdTableEntry* {
    if (id == 0) return nullptr;
    while (saved.size() < id) saved.push_back(EntityIdTableEntry{});
    return &saved[id - 1];
  };
  std::unordered_set<uint32_t> present;
  for (const auto& [mask, id] : content.held) {
    EntityIdTableEntry* entry = slot(id);
    if (!entry) continue;
    present.insert(id);
    if (entry->mask == mask && inCell(*entry)) continue;
    *entry = MakeEntry(mask, regionX, regionZ);
    savedChanged = true;
  }
  // Kept only while placed here; placed elsewhere meanwhile, they stay so.
  for (const auto& [mask, id] : content.kept) {
    EntityIdTableEntry* entry = slot(id);
    if (!entry || entry->mask == 0 || !inCell(*entry)) continue;
    present.insert(id);
    if (entry->mask == mask) continue;
    entry->mask = mask;
    savedChanged = true;
  }
  // The masks written whole hold nothing else: what was placed there is gone.
  for (size_t k = 0; k < saved.size(); ++k) {
    EntityIdTableEntry& entry = saved[k];
    if (entry.mask == 0 || !inCell(entry) || !content.masks.contains(entry.mask) ||
        present.contains(static_cast<uint32_t>(k + 1)))
      continue;
    entry.mask = 0;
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
  while (entries.size() < id) entries.push_back(EntityIdTableEntry{});
  entries[id - 1] = entry;
  if (!followsRegionSaves) return;
  while (saved.size() < id) saved.push_back(EntityIdTableEntry{});
  saved[id - 1] = entry;
  savedChanged = true;
}

bool EntityIdTable::Find(uint32_t id, EntityIdTableEntry*& entry) {
  std::shared_lock lock(mutex);
  uint32_t index = id - 1;  // id 0 wraps and fails the range test
  if (index >= entries.size()) return false;
  entry = &entries[index];
  return entry->mask != 0;
}

uint32_t EntityIdTable::Add(const EntityIdTableEntry& entry) {
  std::unique_lock lock(mutex);
  if (entries.size() >= std::numeric_limits<uint32_t>::max())
    throw std::overflow_error("entity id table: all 32-bit entity ids are taken");
  entries.push_back(entry);
  return static_cast<uint32_t>(entries.size());
}

uint32_t EntityIdTable::Count() const {
  std::shared_lock lock(mutex);
  return static_cast<uint32_t>(entries.size());
}
