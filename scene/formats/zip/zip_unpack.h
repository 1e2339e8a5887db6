#pragma once

// Safe unpacking of a zip archive. Every entry lands in a new private folder
// (made with mkdtemp, mode 0700) inside the folder the caller names: entry
// names that climb out ("..", an absolute, drive or share path), that hold a
// NUL, or that are links are refused, as are archives beyond the entry and
// byte caps. Files are created afresh, never through an existing name or a
// link. Nothing here changes the working folder.

#include "scene/core/zev_string.h"
#include "scene/core/zev_string_list.h"

#include <cstddef>
#include <cstdint>

class ZevStatus;

// The folder an archive was unpacked into and the files unpacked, by full
// path, in archive order.
struct ZipExtractionList {
    ZevString mFolder;
    ZevStringList mFiles;
};

struct ZipUnpackLimits {
    int maxEntries = 4096;
    int64_t maxTotalBytes = int64_t(1) << 30;
    // Longer names are refused, never cut short.
    int maxNameLength = 256;
};

// Why an entry name is refused (a text the name follows), or null when it
// may be unpacked. Backslashes count as separators.
const char* ZipEntryNameProblem(const char* name, size_t length);

// Unpacks the archive into a new private folder inside parentFolder (the
// system's temporary folder when null or empty); the folder and files go
// into the list. On failure the status holds code 1 and why, and the private
// folder is removed again with everything unpacked into it.
bool ZipUnpackArchive(const char* archivePath, const char* parentFolder, ZipExtractionList& extraction,
                      ZevStatus& status, const ZipUnpackLimits& limits = ZipUnpackLimits());

// Removes a folder tree the unpacking made: links are removed, never
// followed. False when something stayed.
bool ZipRemoveUnpackedFolder(const char* folder);
