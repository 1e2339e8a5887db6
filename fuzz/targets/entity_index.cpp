// "entity.index": a damaged file is refused with std::runtime_error and
// left as it was; a table that loads saves (on destruction) to a file that
// loads to the same entries.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/file_read.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"
#include "world/entity_id_table.h"

namespace {

std::vector<EntityIdTableEntry> Entries(EntityIdTable& table) {
  std::vector<EntityIdTableEntry> entries;
  for (uint32_t id = 1; id <= table.Count(); ++id) {
    EntityIdTableEntry* entry = nullptr;
    bool live = table.Find(id, entry);
    fuzz::Check(entry != nullptr, "an id within the count has no entry");
    fuzz::Check(live == (entry->mask != 0), "Find disagrees with the entry's mask");
    entries.push_back(*entry);
  }
  EntityIdTableEntry* beyond = nullptr;
  fuzz::Check(!table.Find(0, beyond) && !table.Find(table.Count() + 1, beyond) && beyond == nullptr,
              "an id outside the table was found");
  return entries;
}

bool SameEntry(const EntityIdTableEntry& a, const EntityIdTableEntry& b) {
  return a.mask == b.mask && a.regionX == b.regionX && a.regionZ == b.regionZ;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = fuzz::FreshScratchFolder();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteFile(folder / "entity.index", bytes);

  std::vector<EntityIdTableEntry> expected;
  try {
    EntityIdTable table(folder);
    expected = Entries(table);
    expected.push_back(EntityIdTable::MakeEntry(0x55, 3, 4));
    fuzz::Check(table.Add(expected.back()) == expected.size(), "Add did not hand out the next id");
  } catch (const std::runtime_error&) {
    std::string after;
    fuzz::Check(ReadWholeFile(folder / "entity.index", after) == ReadFileResult::kRead && after == bytes,
                "a refused entity.index was changed");
    return 0;
  }

  EntityIdTable reloaded(folder);
  const std::vector<EntityIdTableEntry> again = Entries(reloaded);
  fuzz::Check(again.size() == expected.size(), "the saved table has a different count");
  for (size_t i = 0; i < again.size(); ++i) fuzz::Check(SameEntry(again[i], expected[i]), "a saved entry changed");
  return 0;
}
