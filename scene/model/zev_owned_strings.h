#pragma once

// Lists of strings the toolkit allocates itself and owns one by one (child
// names of a node, camera names of a switcher).

#include "scene/core/zev_array.h"
#include "scene/core/zev_string.h"

// Appends a new string holding a copy of the text (null gives ""); its
// position, or -1 when it cannot be stored (nothing is appended then).
int ZevAppendOwnedString(ZevArray<ZevString*>& list, const char* text);
// The text at the index; null out of range.
const char* ZevOwnedStringAt(const ZevArray<ZevString*>& list, int index);
// Destroys every string and frees the list's storage.
void ZevReleaseOwnedStrings(ZevArray<ZevString*>& list);
