#pragma once

// Outcome of a file-transport operation (a code with an optional message)
// and the information record a transport fills for an entry.

#include "scene/formats/cache/cache_narrow_string.h"
#include "scene/formats/cache/cache_wide_string.h"

#include <cstdarg>
#include <cstdint>

class FileTransportStatus {
public:
    // 0 success; 1..19 the codes below; -1 not implemented, or owner and
    // group unavailable.
    enum Code {
        kSuccess = 0,
        kNotImplemented = 1,
        kFileExists = 2,
        kEndOfFile = 3,
        kInputOutput = 4,
        kNoWritePermission = 5,
        kNoReadPermission = 6,
        kNoOverwritePermission = 7,
        kFileNotOpen = 8,
        kFileOpen = 9,
        kNotADirectory = 10,
        kNotAFile = 11,
        kPathTooLong = 12,
        kDirectoryNotEmpty = 13,
        kSystemCall = 14,
        kInvalidUrl = 15,
        kPermissionDenied = 16,
        kAuthenticationFailed = 17,
        kFileDoesNotExist = 18,
        kParentOfRoot = 19,
        kUnsupported = -1,
    };

    FileTransportStatus() = default;
    FileTransportStatus(const FileTransportStatus& other);
    // The message is formatted like the cache strings (%s narrow, %S wide).
    FileTransportStatus(int code, const char* format, ...);
    FileTransportStatus(int code, const char* format, va_list arguments);
    FileTransportStatus(int code, const char16_t* format, ...);
    FileTransportStatus(int code, const char16_t* format, va_list arguments);
    virtual ~FileTransportStatus();

    // The code with the standard text for it (none for 0 or an unknown code).
    static FileTransportStatus FromCode(int code);
    // The standard text of a code; "" for 0 and unknown codes.
    static const char* StandardText(int code);

    // Replaces the message; a null or empty format leaves none.
    void SetMessage(const char* format, va_list arguments);
    void SetMessage(const char16_t* format, va_list arguments);
    // The message in the locale encoding; "" without one.
    const char* Message() const;

    FileTransportStatus& operator=(const FileTransportStatus& other);
    void Swap(FileTransportStatus& other);
    bool operator==(const FileTransportStatus& other) const;
    bool operator!=(const FileTransportStatus& other) const { return !(*this == other); }

    int code = 0;
    CacheWideString* message = nullptr;

private:
    void DeleteMessage();
};

struct FileTransportInfo {
    FileTransportInfo() { Reset(); }
    void Reset();

    void SetExists(bool value) { exists = value; }
    void SetReadable(bool value) { readable = value; }
    void SetWritable(bool value) { writable = value; }
    void SetIsDirectory(bool value) { isDirectory = value; }
    void SetIsFile(bool value) { isFile = value; }
    void SetExtraFlag1(bool value) { extraFlag1 = value; }
    void SetExtraFlag2(bool value) { extraFlag2 = value; }
    void SetSize(uint64_t value) { size = value; }
    void SetCreated(int64_t value) { created = value; }
    void SetModified(int64_t value) { modified = value; }
    void SetOwner(const CacheNarrowString& value) { owner = value; }
    void SetGroup(const CacheNarrowString& value) { group = value; }

    // Seconds since 1970 of a file time (100 ns units since 1601), rounded
    // toward zero.
    static int64_t FileTimeToUnixSeconds(int64_t fileTime);

    bool exists;
    bool readable;
    bool writable;
    bool isDirectory;
    bool isFile;
    bool extraFlag1;
    bool extraFlag2;
    uint64_t size;
    // Seconds since 1970-01-01 00:00 UTC.
    int64_t created;
    int64_t modified;
    // "host\name", or "Unknown".
    CacheNarrowString owner;
    CacheNarrowString group;
};
