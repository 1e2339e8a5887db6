// "entity.index": a damaged file is refused with std::runtime_error and
// left as it was; a table that loads saves (on destruction) to a file that
// loads to the same count and entries. Then the same bytes become the entity
// table of a world made from the shipped data, which opens (saying what its
// regions lost) or is refused, and runs its systems and its render system
// for a few frames without fault.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/file_read.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"
#include "fuzz/world/damaged_world.h"
#include "world/entity_id_table.h"

namespace {

using Named = std::vector<std::pair<uint32_t, EntityIdTableEntry>>;

// Frames the world runs on the table: the render system's first region
// update and the agents' first steps come within them.
constexpr int kFramesRun = 4;

// What the table names, checked against what Find says of each id.
Named Entries(EntityIdTable& table) {
  const Named named = table.Named();
  uint32_t previous = 0;
  for (const auto& [id, entry] : named) {
    fuzz::Check(id > previous && id <= table.Count(), "a named id is out of order or beyond the count");
    previous = id;
    EntityIdTableEntry* found = nullptr;
    const bool live = table.Find(id, found);
    fuzz::Check(live == (entry.mask != 0), "Find disagrees with the entry's mask");
    fuzz::Check(!live || (found->regionX == entry.regionX && found->regionZ == entry.regionZ),
                "Find gives another cell");
  }
  EntityIdTableEntry* beyond = nullptr;
  fuzz::Check(!table.Find(0, beyond) && !table.Find(table.Count() + 1, beyond) && beyond == nullptr,
              "an id outside the table was found");
  return named;
}

bool SameEntry(const EntityIdTableEntry& a, const EntityIdTableEntry& b) {
  return a.mask == b.mask && a.regionX == b.regionX && a.regionZ == b.regionZ;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::RunDamagedCopy(
      [&bytes](const std::filesystem::path& world) { fuzz::WriteFile(world / "Component" / "entity.index", bytes); },
      kFramesRun);

  const std::filesystem::path folder = fuzz::FreshScratchFolder();
  fuzz::WriteFile(folder / "entity.index", bytes);

  Named expected;
  uint32_t count = 0;
  try {
    EntityIdTable table(folder);
    expected = Entries(table);
    const uint32_t before = table.Count();
    if (before == UINT32_MAX) return 0;
    const EntityIdTableEntry added = EntityIdTable::MakeEntry(0x55, 3, 4);
    count = table.Add(added);
    fuzz::Check(count == before + 1, "Add did not hand out the next id");
    expected.emplace_back(count, added);
  } catch (const std::runtime_error&) {
    std::string after;
    fuzz::Check(ReadWholeFile(folder / "entity.index", after) == ReadFileResult::kRead && after == bytes,
                "a refused entity.index was changed");
    return 0;
  }

  EntityIdTable reloaded(folder);
  fuzz::Check(reloaded.Count() == count, "the saved table has a different count");
  const Named again = Entries(reloaded);
  fuzz::Check(again.size() == expected.size(), "the saved table names other ids");
  for (size_t i = 0; i < again.size(); ++i)
    fuzz::Check(again[i].first == expected[i].first && SameEntry(again[i].second, expected[i].second),
                "a saved entry changed");
  return 0;
}
