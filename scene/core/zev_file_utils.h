#pragma once

// Operations on whole files, by UTF-8 path (either separator). Times are
// seconds since 1970-01-01 UTC, 64-bit.

#include "scene/core/zev_string.h"

#include <cstdint>
#include <cstdio>

struct ZevFileStatus {
    int64_t size = 0;
    int64_t accessTime = 0;
    int64_t modificationTime = 0;
    int64_t changeTime = 0;
    // Permission and type bits as the platform reports them.
    uint32_t mode = 0;
    bool isFolder = false;
};

struct ZevFileTimes {
    int64_t accessTime = 0;
    int64_t modificationTime = 0;
};

class ZevFileUtils {
public:
    // Removes a file (never a folder).
    static bool Delete(const char* path);
    // Never replaces an existing target.
    static bool Rename(const char* oldPath, const char* newPath);
    // True when the whole source was copied; a failed copy leaves no
    // destination behind. Copying a file onto itself is refused.
    static bool Copy(const char* destination, const char* source);
    // 0 when the path cannot be examined.
    static int64_t Size(const char* path);
    // Files and folders alike.
    static bool Exist(const char* path);
    // The owner may not write it.
    static bool IsReadOnly(const char* path);
    // 0 when the path cannot be examined.
    static int64_t GetModificationTime(const char* path);
    // Access and modification time both become the given time.
    static bool SetModificationTime(const char* path, int64_t time);
    static bool GetFileStatus(ZevFileStatus& status, const char* path);
    static bool SetFileTimes(const char* path, const ZevFileTimes& times);

    // Creates a new file exclusively (mode 0600) in the folder (the
    // temporary folder when null or "") with a name that begins with the
    // prefix, and opens it for reading and writing through the descriptor
    // created, so no one can put another file in its place. Null on failure.
    static FILE* CreateTemporary(const char* folder, const char* prefix, ZevString& path);

    // The permission bits for a file written beside the path and renamed
    // over it: a replaced file keeps its own, a new one gets read and write
    // for all less the process umask, as a plain creation would.
    static uint32_t ModeForReplacing(const char* path);

    // Bytes moved per step of Copy.
    static constexpr size_t kCopyBlockSize = 1048576;
};
