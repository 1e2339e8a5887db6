/*
 * Clears a folder of what interrupted saves left behind, and moves a journal between its
 * committed, spent and new names. Removal carries on past a failure and reports it at the end; of
 * the two renames, only retiring flushes the folder.
 */
#include "world/save_leftovers.h"

#include <errno.h>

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
    // The suffix has 12 characters and something must stand before it: "save.journal.new" matches,
    // ".journal.new" alone does not.
    const bool uncommitted = name.size() > 12 && name.compare(name.size() - 12, 12, ".journal.new") == 0;
    if (entry.kind != AnchoredFolder::EntryKind::kFile || !(IsReplacementLeftover(name) || uncommitted)) continue;
    // Unlink stands first in the &&, so an earlier failure does not keep the rest from being
    // tried.
    removed = folder.Unlink(name) && removed;
    any = true;
  }
  if (any) removed = SyncFolder(folder) && removed;
  return removed;
}

bool RemoveSaveLeftoversBelow(const AnchoredFolder& folder) {
  std::vector<AnchoredFolder::Entry> entries;
  bool removed = folder.List(entries);
  // One level down only: folders inside these are not entered.
  for (const AnchoredFolder::Entry& entry : entries)
    if (entry.kind == AnchoredFolder::EntryKind::kFolder) removed = RemoveSaveLeftovers(folder.Child(entry.name)) && removed;
  return RemoveSaveLeftovers(folder) && removed;
}

std::string SpentJournalName(std::string_view committedJournal) { return std::string(committedJournal) + ".spent"; }

bool RetireJournal(const AnchoredFolder& folder, std::string_view committedJournal, int* error) {
  int reason = 0;
  // Missing: set aside by an earlier try whose flush failed.
  if (!RenameFile(folder, committedJournal, SpentJournalName(committedJournal), &reason) && reason != ENOENT) {
    if (error) *error = reason;
    return false;
  }
  return SyncFolder(folder, error);
}

bool TakeUpSpentJournal(const AnchoredFolder& folder, std::string_view committedJournal, int* error) {
  int reason = 0;
  // ENOENT is the ordinary case of a folder with no spent journal yet.
  if (RenameFile(folder, SpentJournalName(committedJournal), std::string(committedJournal) + ".new", &reason) ||
      reason == ENOENT)
    return true;
  if (error) *error = reason;
  return false;
}
