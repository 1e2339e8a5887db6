#pragma once

// Whether a path names a file a scene program can read, and if not, why.

#include <string>

// Why the path cannot be read as a file, as the end of "cannot read
// <path>: ..." ("No such file or directory", "Is a directory"); "" when it
// is a regular file the program may read.
std::string WhyUnreadableFile(const std::string& path);
