#pragma once

// The transport of local files on POSIX. The path is kept as given; both
// '/' and '\\' separate in its own text handling, and it reaches the system
// as UTF-8 with '/' (a drive or share path names nothing here). Entry names
// read from a folder are UTF-8 too, so listed paths open again.

#include "scene/formats/cache/file_transport.h"

#include <cstdio>

class LocalFileTransport : public FileTransport {
public:
    explicit LocalFileTransport(const CacheWideString& path);
    ~LocalFileTransport() override;
    LocalFileTransport(const LocalFileTransport&) = delete;
    LocalFileTransport& operator=(const LocalFileTransport&) = delete;

    FileTransportStatus Read(void* buffer, uint64_t size, uint64_t* count) override;
    FileTransportStatus Write(const void* data, uint64_t size, uint64_t* count) override;
    // 0x4 "rb", 0x8 "wb", 0x10 "a+b", 0x4|0x8 "r+b" ("w+b" with 0x20);
    // 0x1 text instead of bytes (the same on this platform).
    FileTransportStatus Open(unsigned flags) override;
    FileTransportStatus Close() override;
    FileTransportStatus MakeDirectory() override;
    FileTransportStatus MakeDirectories() override;
    // "." and ".." included, in the order the system gives; a folder path
    // (with its separator) over 260 characters gives 12.
    FileTransportStatus List(CacheWideStringList& list, bool fullPaths) override;
    // Onto the same file under another spelling (same device and inode): 7
    // before anything opens.
    FileTransportStatus CopyTo(FileTransport& destination) override;
    // Renames without replacing when it can, else the generic move.
    FileTransportStatus MoveTo(FileTransport& destination) override;
    FileTransportStatus Remove() override;
    bool IsDirectory() override;
    bool IsOpen() const override { return mStream != nullptr; }
    CacheWideString GetPath() const override { return mPath; }
    CacheWideString GetDirectory() const override;
    CacheWideString GetFileName() const override;
    char16_t Separator() const override { return u'/'; }
    CacheWideString GetName() const override { return CacheWideString(u"LocalFileTransport"); }
    // Missing entry: status 0 with every flag false. Times in Unix seconds
    // (birth time when the file system keeps one, else change time).
    FileTransportStatus GetInfo(FileTransportInfo& info) override;
    // "host\user" and "host\group", "Unknown" when not found (status -1).
    FileTransportStatus GetOwnerGroup(FileTransportInfo& info) override;

    // The longest folder path List takes, its separator included.
    static constexpr uint32_t kMaxListPathLength = 260;

private:
    // UTF-8 with '/'; empty when the path names nothing here.
    std::string PlatformPath() const;
    // Another local transport naming the same file (device and inode).
    bool IsSameFileAs(FileTransport& other) const;

    CacheWideString mPath;
    FILE* mStream = nullptr;
    bool mStatDone = false;
    bool mStatIsDirectory = false;
};
