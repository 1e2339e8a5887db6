#pragma once

// File names and small file services of the IFF library: temporary files,
// complete writes, access and status tests, name splitting. Paths are UTF-8
// and go to POSIX as they are.

#include <cstddef>
#include <sys/stat.h>

// The folder for temporary files: "FLTMPDIR", else "TMPDIR", else the
// system's temporary folder; taken once per process.
const char* FlTempDirectory();
// Creates an empty file (mode 0600) named after the folder and prefix and
// writes its name into the buffer: the file stays, so the name is reserved
// for the caller. False (error 40) when no file could be made or the name
// does not fit the buffer.
bool FlTempName(char* buffer, size_t size, const char* prefix);
// A temporary file open for reading and writing whose name is already gone:
// the descriptor, or -1 (error 40).
int FlTempFile(const char* prefix);

// Writes all n bytes, repeating interrupted writes; the count written (a
// shortfall stores error 40). A closed pipe gives EPIPE, never a signal.
size_t FlWriteAll(int descriptor, const void* data, size_t n);
// The same without touching the process-wide error (for the copy
// threads); the C error number of a failure goes to failure.
size_t FlWriteAllQuietly(int descriptor, const void* data, size_t n, int* failure);

int FlAccess(const char* path, int mode);
// The path's status; one trailing separator is ignored.
int FlStat(const char* path, struct stat* status);

// Splits the file name (after the last slash, else backslash) into base
// name, extension and frame part ("a.1.tif": "a", "tif", "1"). Each output
// may be null; one given must hold strlen(path) + 1 bytes.
void FlSplitName(const char* path, char* base, char* extension, char* framePart);
// "." and the extension followed by the end, "," or "."; never for pipe
// names.
bool FlHasExtension(const char* name, const char* extension);
