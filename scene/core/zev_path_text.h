#pragma once

// Internal helpers shared by the path, folder and file sources.

#include "scene/core/zev_string.h"

namespace zev_path_detail {

enum class PathKind {
    eRelative,
    // Begins with a single '/'.
    ePosix,
    // Begins with "//" or two backslashes.
    eShare,
    // Holds a ':' (and is neither of the above).
    eDrive,
};

inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

PathKind Classify(const char* path);
// Index of the last separator of either kind, -1 without one.
int LastSeparator(const char* path);
// The text with every '\' turned into '/'.
ZevString WithSlashes(const char* text);
// "A:" .. "z:" followed by a separator or the end.
bool HasDriveLetter(const char* path);

} // namespace zev_path_detail

namespace zev_path_detail {

// Creates a new file (exclusively, mode 0600) in the folder (the temporary
// folder when null or "") whose name begins with the prefix; its descriptor,
// or -1. The prefix may not hold a separator.
int CreateUniqueFile(const char* folder, const char* prefix, ZevString& path);

} // namespace zev_path_detail
