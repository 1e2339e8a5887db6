#include "world/save_leftovers.h"

#include <string>
#include <vector>

#include "core/anchored_folder.h"
#include "core/file_replace.h"

bool RemoveSaveLeftovers(const AnchoredFolder& folder) {
  std::vector<AnchoredFolder::Entry> entries;
  bool removed = folder.List(entries);
  bool any = false;
  for (const AnchoredFolder::Entry& entry : entries) {
    const std::string& name = entry.name;
    const bool uncommitted = name.size() > 12 && name.compare(name.size() - 12, 12, ".journal.new") == 0;
    if (entry.kind != AnchoredFolder::EntryKind::kFile || !(IsReplacementLeftover(name) || uncommitted)) continue;
    removed = folder.Unlink(name) && removed;
    any = true;
  }
  if (any) removed = SyncFolder(folder) && removed;
  return removed;
}
