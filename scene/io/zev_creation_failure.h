#pragma once

// Why no file can be created at a path, as a user is told it.

#include <string>

// From what the file system says of the path's folder (missing, no folder,
// not writable) and of the path itself (a folder), else from the error the
// failed creation left (0 for none); empty when nothing explains it.
std::string ZevCreationFailureReason(const char* path, int creationError);

// The one form a write that failed is told in, whatever the writer:
// "cannot write <path>: <reason>", the reason ZevCreationFailureReason's
// with the error (errno of the failed write, close or rename; 0 for none:
// "No space left on device", "folder out: Permission denied"), else "the
// file could not be written".
std::string ZevCannotWriteText(const char* path, int error);
