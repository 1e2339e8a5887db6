#pragma once

#include <string_view>

// True for a relative path that stays inside the folder it is joined to:
// not empty, not absolute (no leading separator or drive), no ".."
// component and no NUL. Both "/" and "\" separate.
bool IsPathInsideFolder(std::string_view path);
