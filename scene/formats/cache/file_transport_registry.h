#pragma once

// Turns URIs into file transports: one process-wide registry asks its
// registered factories in order and falls back to the local-file factory
// ("file:" URIs and plain paths). Handles own one transport each and refuse
// operations that need a closed file while it is open. Transports and
// handles handed out belong to the caller, who destroys them and then
// releases them with ZevFree.

#include "scene/formats/cache/cache_path.h"
#include "scene/formats/cache/file_transport.h"
#include "scene/formats/cache/local_file_transport.h"

class FileTransportFactory {
public:
    virtual ~FileTransportFactory() = default;
    // A new transport (from ZevMalloc) or null.
    virtual FileTransport* CreateTransport(const CacheWideString& uri) = 0;
};

// "file:" followed by the path with its leading '/' cut to one (a Linux
// absolute path), or to none before a drive ("file:///C:/x" is "C:/x");
// any other URI is taken whole as a local path.
class LocalFileTransportFactory : public FileTransportFactory {
public:
    FileTransport* CreateTransport(const CacheWideString& uri) override;
    // The local path a URI names.
    static CacheWideString LocalPathOf(const CacheWideString& uri);
};

class FileTransportHandle;

class FileTransportRegistryBase {
public:
    virtual ~FileTransportRegistryBase() = default;
    virtual FileTransportHandle* OpenFile(const CacheWideString& uri) = 0;
    virtual FileTransportHandle* OpenFile(const CacheNarrowString& uri) = 0;
    virtual FileTransportHandle* OpenFile(const char* uri) = 0;
    virtual FileTransport* CreateTransport(const CacheWideString& uri) = 0;
    virtual FileTransport* CreateTransport(const CacheNarrowString& uri) = 0;
    virtual FileTransport* CreateTransport(const char* uri) = 0;
    virtual void RegisterFactory(FileTransportFactory* factory) = 0;
};

class FileTransportRegistry : public FileTransportRegistryBase {
public:
    // Made on first use (once, from any thread), destroyed at exit.
    static FileTransportRegistry& Instance();

    FileTransportRegistry();
    // The factories are not deleted.
    ~FileTransportRegistry() override;
    FileTransportRegistry(const FileTransportRegistry&) = delete;
    FileTransportRegistry& operator=(const FileTransportRegistry&) = delete;

    // A new handle adopting the transport, or null without one.
    FileTransportHandle* OpenFile(const CacheWideString& uri) override;
    // Narrow URIs are UTF-8.
    FileTransportHandle* OpenFile(const CacheNarrowString& uri) override;
    FileTransportHandle* OpenFile(const char* uri) override;
    FileTransport* CreateTransport(const CacheWideString& uri) override;
    FileTransport* CreateTransport(const CacheNarrowString& uri) override;
    FileTransport* CreateTransport(const char* uri) override;
    // Not owned; asked before the default factory, in registration order.
    void RegisterFactory(FileTransportFactory* factory) override;

private:
    ZevElementArray mFactories;
    FileTransportFactory* mDefaultFactory;
};

class FileTransportHandle : public FileTransportStream {
public:
    explicit FileTransportHandle(const CacheWideString& uri);
    // Adopts the transport (null allowed).
    explicit FileTransportHandle(FileTransport* transport);
    ~FileTransportHandle() override;
    FileTransportHandle(const FileTransportHandle&) = delete;
    FileTransportHandle& operator=(const FileTransportHandle&) = delete;

    FileTransportStatus Read(void* buffer, uint64_t size, uint64_t* count) override;
    FileTransportStatus Write(const void* data, uint64_t size, uint64_t* count) override;

    // Every operation below needs a valid handle.
    bool IsValid() const { return mTransport != nullptr; }
    FileTransport* Transport() const { return mTransport; }
    FileTransport* GetTransport() const { return mTransport; }

    FileTransportStatus Open(unsigned flags);
    FileTransportStatus ReservedWithMode(int mode);
    FileTransportStatus Reserved();
    FileTransportStatus MakeDirectory();
    FileTransportStatus MakeDirectories();
    FileTransportStatus Close();
    FileTransportStatus List(CacheWideStringList& list, bool fullPaths);
    FileTransportStatus CopyTo(FileTransportHandle& other);
    FileTransportStatus MoveTo(FileTransportHandle& other);
    // A directory without the bit 0x40 goes with everything below it
    // (links removed, never followed); otherwise the entry alone.
    FileTransportStatus Remove(unsigned flags);
    bool IsDirectory() { return mTransport->IsDirectory(); }
    bool IsOpen() const { return mTransport->IsOpen(); }
    CacheWideString GetPath() const { return mTransport->GetPath(); }
    CacheWideString GetDirectory() const { return mTransport->GetDirectory(); }
    CacheWideString GetFileName() const { return mTransport->GetFileName(); }
    char16_t Separator() const { return mTransport->Separator(); }
    CacheWideString GetName() const { return mTransport->GetName(); }
    FileTransportStatus GetInfo(FileTransportInfo& info, bool withOwner);

    // Remove flag: the entry alone, even a directory.
    static constexpr unsigned kRemoveEntryOnly = 0x40;

private:
    FileTransport* mTransport;
};

// Status 1 without a transport, else the handle's GetInfo without owner.
FileTransportStatus FileTransportGetInfo(const CacheWideString& uri, FileTransportInfo& info);
FileTransportStatus FileTransportGetInfo(const CachePath& path, FileTransportInfo& info);
// Narrow paths are in the locale encoding.
bool FileTransportExists(const char* path);
bool FileTransportExists(const CachePath& path);
bool FileTransportIsWritable(const char* path);
bool FileTransportIsWritable(const CachePath& path);
// The exists flag whatever the status.
bool FileTransportExistsFlag(const char* path);
// -1 for a null buffer, a negative size, or any failure (a file shorter
// than size included); 0 for size 0 without opening anything; else size.
int FileTransportReadBytes(const char* path, void* buffer, int size);
bool FileTransportCopyFile(const char* source, const char* destination);
// Base name CON, PRN, AUX, NUL, or COM1-COM9 / LPT1-LPT9, any case.
bool FileTransportIsReservedName(const CachePath& path);
