// Looking entities up in the entity id table, as the systems do per entity
// per frame, in the shape an hour of the shipped world leaves it: 485,000
// ids handed out, 53,000 of them live. Beside it the same lookups in a
// plain array indexed by id under a reader lock: the baseline the table's
// figures are read against (a ratio, so the machine's speed drops out).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <shared_mutex>
#include <vector>

#include "world/entity_id_table.h"

namespace {

constexpr uint32_t kHandedOut = 485000;
constexpr uint32_t kEvery = 9;  // one id in nine lives: about 53,900

std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / "entity_table_bench";
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// The live ids in the order the lookups visit them: shuffled, as entities
// of many regions and masks are met.
const std::vector<uint32_t>& LiveIds() {
  static const std::vector<uint32_t> ids = [] {
    std::vector<uint32_t> live;
    for (uint32_t id = 1; id <= kHandedOut; ++id)
      if (id % kEvery == 0) live.push_back(id);
    std::shuffle(live.begin(), live.end(), std::mt19937(12345));
    return live;
  }();
  return ids;
}

// Every id handed out in turn; all but the live ones removed as the game
// removes them.
std::unique_ptr<EntityIdTable> MakeTable() {
  auto table = std::make_unique<EntityIdTable>(Folder());
  table->FollowRegionSaves();
  for (uint32_t id = 1; id <= kHandedOut; ++id) {
    table->Add(EntityIdTable::MakeEntry(1 | 64, id % 16, (id / 16) % 16));
    if (id % kEvery == 0) continue;
    EntityIdTableEntry* entry = nullptr;
    table->Find(id, entry);
    entry->mask = 0;
    table->NoteRemoved(id);
  }
  return table;
}

void BM_TableFind(benchmark::State& state) {
  static const std::unique_ptr<EntityIdTable> table = MakeTable();
  const std::vector<uint32_t>& ids = LiveIds();
  uint64_t sum = 0;
  for (auto _ : state) {
    for (const uint32_t id : ids) {
      EntityIdTableEntry* entry = nullptr;
      if (table->Find(id, entry)) sum += entry->regionX;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(ids.size()));
}

// The baseline: an entry per id ever handed out, found by index under a
// shared lock.
void BM_ArrayUnderReaderLock(benchmark::State& state) {
  static const std::vector<EntityIdTableEntry> entries = [] {
    std::vector<EntityIdTableEntry> made(kHandedOut);
    for (uint32_t id = 1; id <= kHandedOut; ++id)
      made[id - 1] = EntityIdTable::MakeEntry(id % kEvery == 0 ? 1 | 64 : 0, id % 16, (id / 16) % 16);
    return made;
  }();
  static std::shared_mutex mutex;
  const std::vector<uint32_t>& ids = LiveIds();
  uint64_t sum = 0;
  for (auto _ : state) {
    for (const uint32_t id : ids) {
      std::shared_lock lock(mutex);
      const uint32_t index = id - 1;
      if (index < entries.size() && entries[index].mask != 0) sum += entries[index].regionX;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * int64_t(ids.size()));
}

}  // namespace

BENCHMARK(BM_TableFind)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ArrayUnderReaderLock)->Unit(benchmark::kMillisecond)->MinTime(1.0);
