#pragma once

// Writing files whose names come from scene files. A folder is opened once
// by the path its caller chose; everything below it is reached through the
// open folder, one name at a time, so a symbolic link planted on the way
// can neither lead a write elsewhere nor be written through. Sources are
// regular files, never read through a link at their last name.

#include "scene/core/zev_string.h"

#include <cstddef>
#include <cstdint>

// Opens a regular file for reading, through links (a source may be any
// file the user can read: only writes are confined); -1 for anything else
// (a folder, a device, a pipe, a missing file or a dangling link).
int ZevOpenRegularFile(const char* path);

// Every byte of the open file, at most maxBytes of them; false when the
// file holds more or cannot be read. The text is NUL-terminated for the
// caller's convenience (one byte beyond size).
bool ZevReadWholeFile(int fd, size_t maxBytes, char*& bytes, size_t& size);

class ZevConfinedFolder {
public:
    ZevConfinedFolder() = default;
    ~ZevConfinedFolder();
    ZevConfinedFolder(const ZevConfinedFolder&) = delete;
    ZevConfinedFolder& operator=(const ZevConfinedFolder&) = delete;

    // The folder the caller named (a link in its path is the caller's choice).
    bool Open(const char* path);
    bool IsOpen() const { return mFd >= 0; }

    // Moves down a relative folder path ("a/b"), making missing folders
    // when asked. Each piece must be a real folder: a link, "." or ".."
    // refuses and leaves this folder where it was (doubled separators are
    // one).
    bool Descend(const char* relativeFolder, bool create);

    // The name's file becomes a copy of the source: written to a new file
    // beside it and renamed over it, so a link at the name is replaced,
    // never followed, and a failed copy leaves the old file. With a time,
    // the copy gets it as access and modification time.
    bool ReplaceWithCopyOf(const char* name, const char* sourcePath, const int64_t* time = nullptr);
    // The same with the given bytes.
    bool ReplaceWithBytes(const char* name, const char* bytes, size_t size);

    // Creates the name exclusively (nothing, not even a dangling link, may
    // stand there) and copies the source into it; a failed copy removes it.
    // exists tells that the name was taken.
    bool CreateCopyOf(const char* name, const char* sourcePath, bool& exists);

    // Bytes that arrive in pieces: a new file beside the name, open for
    // writing (-1 when none could be made; its name in temporary), filled
    // through WriteAll, then FinishReplacement renames it over the name when
    // written is true and removes it otherwise. The descriptor is closed
    // either way.
    int BeginReplacement(const char* name, ZevString& temporary);
    bool FinishReplacement(int fd, const ZevString& temporary, const char* name, bool written);
    static bool WriteAll(int fd, const void* bytes, size_t size);

    // A plain name: not empty, no separator, not "." or "..".
    static bool IsPlainName(const char* name);

private:
    // A new file beside the name, open for writing; its name in temporary.
    int CreateTemporaryBeside(const char* name, ZevString& temporary);
    bool Finish(int fd, const ZevString& temporary, const char* name, bool written);

    int mFd = -1;
};
