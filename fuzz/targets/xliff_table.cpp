// XLIFF translation tables: any file loads or is refused, and a table that
// loads saves to a file that loads to the same entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scratch_folder.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_translation_table.h"

namespace {

// One entry's three texts, copied out together so that entries of two tables can be compared field
// by field.
struct TableEntry {
  ZevString key, source, target;
};

// The index must lie from zero to below the table's GetEntryCount(); a failed GetEntry is reported
// as a fault of the table, not as an end of the list.
TableEntry EntryAt(const ZevTranslationTable& table, int index) {
  TableEntry entry;
  fuzz::Check(table.GetEntry(index, &entry.key, &entry.source, &entry.target), "an entry within the count is missing");
  return entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path folder = fuzz::FreshScratchFolder();
  const std::string loadedPath = (folder / "table.xlf").string();
  const std::string savedPath = (folder / "saved.xlf").string();
  fuzz::WriteFile(loadedPath, std::string_view(reinterpret_cast<const char*>(data), size));

  ZevTranslationTable table("fr");
  if (!table.LoadXliff(loadedPath.c_str())) return 0;
  // Listing by position and lookup by key must agree on the loaded table before it is saved.
  for (int i = 0; i < table.GetEntryCount(); ++i) {
    const TableEntry entry = EntryAt(table, i);
    fuzz::Check(table.Has(entry.key.Buffer()), "a listed key is not found");
  }

  fuzz::Check(table.SaveXliff(savedPath.c_str()), "a loaded table cannot be saved");
  // A second table keeps the first one's entries for the comparison; both are built with "fr".
  ZevTranslationTable reloaded("fr");
  fuzz::Check(reloaded.LoadXliff(savedPath.c_str()), "a saved table does not load");
  // Equal counts make each index of the loop below valid in both tables.
  fuzz::Check(reloaded.GetEntryCount() == table.GetEntryCount(), "a saved table loads a different number of entries");
  for (int i = 0; i < table.GetEntryCount(); ++i) {
    // Entries are paired by position, so the same entries in another order fail too.
    const TableEntry before = EntryAt(table, i), after = EntryAt(reloaded, i);
    fuzz::Check(before.key == after.key && before.source == after.source && before.target == after.target,
                "a saved entry loads differently: " + std::string(before.key.Buffer()));
  }
  return 0;
}
