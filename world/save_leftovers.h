#pragma once

#include <string>
#include <string_view>

class AnchoredFolder;

// Removes what interrupted saves leave in the folder: the temporary files
// of ReplaceFileAtomically ("*.tmp.*") and journals that never committed
// ("*.journal.new"); then flushes the folder. Spent journals stay. Call it
// only while no save runs in the folder. False when something could not be
// removed.
bool RemoveSaveLeftovers(const AnchoredFolder& folder);
// The same in the folder and in each folder inside it.
bool RemoveSaveLeftoversBelow(const AnchoredFolder& folder);

// Spent journals. A committed journal "<x>.journal" whose save is done is
// renamed to "<x>.journal.spent" rather than removed, and the next save
// writes its journal "<x>.journal.new" over that file: removing a file that
// was synced frees its blocks, which on some file systems costs more than
// writing the whole save. Nothing reads a spent journal.
std::string SpentJournalName(std::string_view committedJournal);
// Renames the committed journal to its spent name and flushes the folder;
// a journal no longer there counts as set aside.
bool RetireJournal(const AnchoredFolder& folder, std::string_view committedJournal, int* error = nullptr);
// Renames the spent journal, when there is one, to the name the new
// journal is written under ("<x>.journal.new"), to be written over.
bool TakeUpSpentJournal(const AnchoredFolder& folder, std::string_view committedJournal, int* error = nullptr);
