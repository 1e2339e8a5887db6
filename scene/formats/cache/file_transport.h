#pragma once

// The file-transport interface of the geometry-cache library: one object
// per file-system entry, with reading and writing, opening, listing,
// copying, moving and removal, each answering a FileTransportStatus.
// FileTransport gives the generic copy (4096-byte blocks through Read and
// Write, directories recursively) and move (copy, then remove).

#include "scene/formats/cache/cache_wide_string.h"
#include "scene/formats/cache/cache_wide_string_list.h"
#include "scene/formats/cache/file_transport_status.h"

#include <cstdint>

class FileTransportStream {
public:
    virtual ~FileTransportStream() = default;
    // count, when given, receives the bytes moved.
    virtual FileTransportStatus Read(void* buffer, uint64_t size, uint64_t* count) = 0;
    virtual FileTransportStatus Write(const void* data, uint64_t size, uint64_t* count) = 0;
};

// Flag bits of Open.
enum FileTransportOpenFlags : unsigned {
    kFileTransportText = 0x1,
    kFileTransportRead = 0x4,
    kFileTransportWrite = 0x8,
    kFileTransportAppend = 0x10,
    // With read and write: create (empty) rather than open the existing file.
    kFileTransportCreate = 0x20,
};

class FileTransport : public FileTransportStream {
public:
    virtual FileTransportStatus Open(unsigned flags) = 0;
    virtual FileTransportStatus ReservedWithMode(int mode);
    virtual FileTransportStatus Close() = 0;
    virtual FileTransportStatus MakeDirectory() = 0;
    virtual FileTransportStatus Reserved();
    virtual FileTransportStatus MakeDirectories();
    virtual FileTransportStatus List(CacheWideStringList& list, bool fullPaths) = 0;
    virtual FileTransportStatus CopyTo(FileTransport& destination);
    virtual FileTransportStatus MoveTo(FileTransport& destination);
    virtual FileTransportStatus Remove() = 0;
    virtual bool IsDirectory() = 0;
    virtual bool IsOpen() const = 0;
    virtual CacheWideString GetPath() const = 0;
    virtual CacheWideString GetDirectory() const = 0;
    virtual CacheWideString GetFileName() const = 0;
    virtual char16_t Separator() const = 0;
    virtual CacheWideString GetName() const = 0;
    virtual FileTransportStatus GetInfo(FileTransportInfo& info) = 0;
    virtual FileTransportStatus GetOwnerGroup(FileTransportInfo& info);

    // FromCode, reachable through a transport (which it ignores).
    FileTransportStatus StatusFromCode(int code) const { return FileTransportStatus::FromCode(code); }

    // Bytes per step of the generic copy.
    static constexpr uint64_t kCopyBlockSize = 4096;

private:
    FileTransportStatus CopyFileContents(FileTransport& destination);
    FileTransportStatus CopyDirectoryContents(FileTransport& destination);
};
