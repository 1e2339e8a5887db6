#pragma once

class AnchoredFolder;

// Removes what interrupted saves leave in the folder: the temporary files
// of ReplaceFileAtomically ("*.tmp.*") and journals that never committed
// ("*.journal.new"); then flushes the folder. Call it only while no save
// runs in the folder. False when something could not be removed.
bool RemoveSaveLeftovers(const AnchoredFolder& folder);
