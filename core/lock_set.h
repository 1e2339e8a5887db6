#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

// The bits of one region that a lock set reads and writes.
struct RegionLocks {
  uint32_t read = 0;
  uint32_t write = 0;

  bool operator==(const RegionLocks&) const = default;
};

// Component data a task touches: which type bits it reads and writes, and in
// which regions. Bits are kept per region, so a union of several requests
// (a thread's held set) says exactly which (region, bit) pairs are taken and a
// nested request that adds bits on an already held region is still seen.
class LockSet {
 public:
  LockSet();
  // Every region in regionIds gets the same read and write bits.
  LockSet(uint32_t readMask, uint32_t writeMask, std::unordered_set<uint32_t> regionIds);
  // Copy under the source's mutex (the source may be changed by its owner).
  LockSet(LockSet& other);
  // Copy without locking: the caller knows nobody changes the source.
  LockSet(const LockSet& other);
  LockSet(LockSet&& other) noexcept;
  LockSet& operator=(const LockSet& other);
  LockSet& operator=(LockSet&& other) noexcept;
  ~LockSet() = default;

  // In-place union and difference of (region, bit) pairs. These are sets, not
  // counts: removing a pair removes it whatever was added before.
  void Add(const LockSet& other);
  void Remove(const LockSet& other);

  // The part of wanted that this (held) set does not cover: per region, the
  // bits not held there yet. A wholly covered request gives an empty set.
  LockSet Missing(const LockSet& wanted) const;

  // True when both sets share a region on which one writes a bit that the
  // other reads or writes. Two readers never conflict.
  bool Conflicts(const LockSet& other) const;

  // Union of the bits over all regions (for a set built by the three-value
  // constructor: the masks it was given).
  uint32_t GetReadMask() const;
  uint32_t GetWriteMask() const;
  // Takes no mutex: the caller makes sure nobody changes the set meanwhile.
  std::unordered_set<uint32_t> GetRegionIds() const;

  // Bits held on one region (zero when the region is absent).
  RegionLocks On(uint32_t regionId) const;
  bool Empty() const;

 private:
  void RefreshMasks();

  // Unions of the per-region bits; read without the mutex for the quick
  // "cannot conflict" test.
  std::atomic<uint32_t> readMask{0};
  std::atomic<uint32_t> writeMask{0};
  std::unordered_map<uint32_t, RegionLocks> regions;
  mutable std::mutex mutex;
};
