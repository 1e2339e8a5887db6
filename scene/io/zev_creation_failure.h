#pragma once

// Why no file can be created at a path, as a user is told it.

#include <string>

// From what the file system says of the path's folder (missing, no folder,
// not writable) and of the path itself (a folder), else from the error the
// failed creation left (0 for none); empty when nothing explains it.
std::string ZevCreationFailureReason(const char* path, int creationError);
