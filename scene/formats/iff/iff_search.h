#pragma once

// Search lists (directories tried in order when a file is opened for
// reading), the command and driver search, and the "GRAPH" and "PROJ"
// folders.

#include "scene/formats/iff/iff_list.h"

#include <cstddef>

// A caller-owned list of the text's entries (split at tabs and ';').
FlSearchList* FlNewSearchList(const char* text);
void FlFreeSearchList(FlSearchList* list);
// Replaces the current list by a new library-owned one.
void FlSetSearchPath(const char* text);
// Appends to the current list (making a library-owned one when none).
void FlAddSearchPath(const char* text);
// Makes a list current; the previous one is released unless caller-owned.
void FlUseSearchList(FlSearchList* list);
// Makes a list current and returns the previous one; nothing is released.
FlSearchList* FlSwapSearchList(FlSearchList* list);
FlSearchList* FlCurrentSearchList();
// Appends the entries of a text (at most 4095 characters), each ending in
// one "/"; an entry over 260 characters is skipped (error 40, ENAMETOOLONG).
void FlParseSearchPath(FlSearchList* list, const char* text);
void FlSetMoveToFront(bool on);

// The directory text in which the file was found ("" when found under the
// name itself), valid while the search list lives; null when not found.
const char* FlFindFile(const char* name, const char* mode);
// The directory of the command's program on "PATH", or null.
const char* FlFindCommand(const char* commandLine);
// The directory holding the driver program (ZevMalloc; freed by the
// caller with ZevFree), or null.
char* FlFindDriver(const char* driverName);
// Writes the library directories for a name, separated by spaces; returns
// the length of the whole text (as snprintf), so a caller sees when it did
// not fit.
int FlLibraryPath(char* buffer, size_t size, const char* name);

// The "GRAPH" folder ("." when unset); the "PROJ" folder through the
// output when given.
const char* FlGetGraphProj(const char** project);
// Sets either or both, in the environment too; null leaves one as it is.
void FlSetGraphProj(const char* graph, const char* project);
