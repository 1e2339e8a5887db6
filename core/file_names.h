#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Checks on names that outside input turns into paths (saves, asset
// entities, model sources, scripts), so that joined to a folder they stay
// inside it.

// True for a name that stays inside the folder it is joined to: one
// non-empty path component, not "." or "..", without separators or NUL.
bool IsPlainEntryName(std::string_view name);

// True for a relative path that stays inside the folder it is joined to:
// not empty, not absolute (no leading separator or drive), no ".."
// component and no NUL. Both "/" and "\" separate.
bool IsPathInsideFolder(std::string_view path);

// The file name of `p` (after the last "/" or "\", ignoring trailing ones)
// cut before its first "."; the whole name when it has no dot.
std::string FileNameUpToFirstDot(const std::filesystem::path& p);
