#pragma once

// Putting a used settings tree back the way a fresh one starts, so that a
// tool converting many files builds the tree once instead of per file.

class ZevIOSettings;

// Walks `settings` beside `prototype` (a tree nobody changes, made by the
// same manager). Where only option values differ they take the prototype's
// values and true comes back. Any other difference (an option added or
// gone, a flag, label, limit, enum item, connection, held document or
// time mode) leaves `settings` as it is and gives false: the caller makes
// fresh settings then.
bool ZevIOSettingsRestoreValues(ZevIOSettings& settings, const ZevIOSettings& prototype);

// True when the trees hold the same options with the same values and the
// rest that ZevIOSettingsRestoreValues looks at is equal too.
bool ZevIOSettingsEqual(const ZevIOSettings& a, const ZevIOSettings& b);
