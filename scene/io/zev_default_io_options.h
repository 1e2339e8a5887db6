#pragma once

// The common option groups every IO settings object starts with: the
// "Import" tree (import = true) or the "Export" tree (import = false).
// ZevManager::AddCommonIOSettings forwards here.

class ZevIOSettings;

void ZevAddCommonIOSettings(ZevIOSettings& settings, bool import);
