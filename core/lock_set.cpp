/*
 * Keeps read and write bits per region id and tells whether two such sets clash. Add, Remove and
 * Missing work on the region map and then call RefreshMasks, which rebuilds two atomic unions of
 * the bits; copies and moves carry those unions over. Conflicts looks at the unions first, without
 * a lock, and walks the regions only when they overlap. Operations that walk two sets hold both
 * mutexes through PairLock.
 */
#include "core/lock_set.h"

#include <utility>

namespace {

// Holds the mutexes of two lock sets. std::lock takes them without a fixed
// order, so a.Conflicts(b) and b.Conflicts(a) on two threads cannot deadlock;
// one lock when both are the same object, since the mutex is not recursive.
class PairLock {
 public:
  PairLock(std::mutex& first, std::mutex& second) : first_(first), second_(&second == &first ? nullptr : &second) {
    if (second_) {
      std::lock(first_, *second_);
    } else {
      first_.lock();
    }
  }
  ~PairLock() {
    if (second_) second_->unlock();
    first_.unlock();
  }
  PairLock(const PairLock&) = delete;
  PairLock& operator=(const PairLock&) = delete;

 private:
  std::mutex& first_;
  std::mutex* second_;
};

bool BitsConflict(const RegionLocks& a, const RegionLocks& b) {
  return ((a.read & b.write) | (a.write & b.read) | (a.write & b.write)) != 0;
}

}  // namespace

LockSet::LockSet() = default;

LockSet::LockSet(uint32_t read, uint32_t write, std::unordered_set<uint32_t> regionIds)
    : readMask(read), writeMask(write) {
  // With no region ids the masks stay as given while the map is empty; Conflicts may then pass its
  // mask test but finds no shared region and returns false.
  regions.reserve(regionIds.size());
  for (uint32_t id : regionIds) regions.emplace(id, RegionLocks{read, write});
}

LockSet::LockSet(LockSet& other) {
  std::lock_guard lock(other.mutex);
  regions = other.regions;
  readMask.store(other.readMask.load());
  writeMask.store(other.writeMask.load());
}

LockSet::LockSet(const LockSet& other)
    : readMask(other.readMask.load()), writeMask(other.writeMask.load()), regions(other.regions) {}

LockSet::LockSet(LockSet&& other) noexcept {
  std::lock_guard lock(other.mutex);
  regions = std::move(other.regions);
  // A moved-from map has unspecified contents, so it is cleared to agree with the zeroed masks.
  other.regions.clear();
  readMask.store(other.readMask.exchange(0));
  writeMask.store(other.writeMask.exchange(0));
}

LockSet& LockSet::operator=(const LockSet& other) {
  if (this == &other) return *this;
  PairLock lock(mutex, other.mutex);
  regions = other.regions;
  readMask.store(other.readMask.load());
  writeMask.store(other.writeMask.load());
  return *this;
}

LockSet& LockSet::operator=(LockSet&& other) noexcept {
  if (this == &other) return *this;
  PairLock lock(mutex, other.mutex);
  regions = std::move(other.regions);
  other.regions.clear();
  readMask.store(other.readMask.exchange(0));
  writeMask.store(other.writeMask.exchange(0));
  return *this;
}

void LockSet::Add(const LockSet& other) {
  PairLock lock(mutex, other.mutex);
  if (this == &other) return;
  for (const auto& [id, bits] : other.regions) {
    // A region not present yet is inserted with zero bits, so the same OR serves new and held
    // regions.
    RegionLocks& mine = regions[id];
    mine.read |= bits.read;
    mine.write |= bits.write;
  }
  RefreshMasks();
}

void LockSet::Remove(const LockSet& other) {
  PairLock lock(mutex, other.mutex);
  if (this == &other) {
    // Taking a set from itself must not enter the loop below: erasing from the map being iterated
    // would invalidate the iterator.
    regions.clear();
  } else {
    for (const auto& [id, bits] : other.regions) {
      auto it = regions.find(id);
      if (it == regions.end()) continue;
      it->second.read &= ~bits.read;
      it->second.write &= ~bits.write;
      // A region left without bits has to go, since Empty and GetRegionIds look only at which
      // regions are in the map.
      if (it->second.read == 0 && it->second.write == 0) regions.erase(it);
    }
  }
  // The masks cannot simply lose the removed bits, because another region may still hold them.
  RefreshMasks();
}

LockSet LockSet::Missing(const LockSet& wanted) const {
  LockSet missing;
  if (this == &wanted) return missing;
  PairLock lock(mutex, wanted.mutex);
  for (const auto& [id, bits] : wanted.regions) {
    RegionLocks held;
    if (auto it = regions.find(id); it != regions.end()) held = it->second;
    // Read and write are compared separately, so a bit held only for writing still counts as
    // missing for reading. Wanted read 7 against held read 5 leaves 2; an absent region has zero
    // held bits and leaves all.
    RegionLocks need{bits.read & ~held.read, bits.write & ~held.write};
    if (need.read != 0 || need.write != 0) missing.regions.emplace(id, need);
  }
  missing.RefreshMasks();
  return missing;
}

bool LockSet::Conflicts(const LockSet& other) const {
  RegionLocks mine{readMask.load(), writeMask.load()};
  RegionLocks theirs{other.readMask.load(), other.writeMask.load()};
  // The masks cover all regions, so no overlap here rules out a clash. An overlap proves nothing
  // yet: one set may write a bit on region 5 while the other reads it on region 6.
  if (!BitsConflict(mine, theirs)) return false;

  PairLock lock(mutex, other.mutex);
  const bool mineSmaller = regions.size() < other.regions.size();
  const auto& small = mineSmaller ? regions : other.regions;
  const auto& large = mineSmaller ? other.regions : regions;
  for (const auto& [id, bits] : small) {
    auto it = large.find(id);
    if (it != large.end() && BitsConflict(bits, it->second)) return true;
  }
  return false;
}

uint32_t LockSet::GetReadMask() const { return readMask.load(); }

uint32_t LockSet::GetWriteMask() const { return writeMask.load(); }

std::unordered_set<uint32_t> LockSet::GetRegionIds() const {
  std::unordered_set<uint32_t> ids;
  ids.reserve(regions.size());
  for (const auto& entry : regions) ids.insert(entry.first);
  return ids;
}

RegionLocks LockSet::On(uint32_t regionId) const {
  std::lock_guard lock(mutex);
  auto it = regions.find(regionId);
  return it == regions.end() ? RegionLocks{} : it->second;
}

bool LockSet::Empty() const {
  std::lock_guard lock(mutex);
  return regions.empty();
}

// Takes no lock itself: Add and Remove call it with the mutex held, Missing on a local set.
void LockSet::RefreshMasks() {
  uint32_t read = 0;
  uint32_t write = 0;
  for (const auto& entry : regions) {
    read |= entry.second.read;
    write |= entry.second.write;
  }
  readMask.store(read);
  writeMask.store(write);
}
