/*
 * Turns a URI into a transport, wraps it in an owning handle and offers path-level helpers on top.
 * The registry asks its registered factories in order and falls back to the local one. A handle
 * checks the open or directory state where an operation depends on it, forwards to its transport
 * and destroys that transport at the end. The helpers use short-lived handles. Narrow URIs given
 * to the registry are read as UTF-8, while the helpers taking char paths use the locale encoding.
 */
#include "scene/formats/cache/file_transport_registry.h"

#include "scene/core/zev_path.h"
#include "scene/processing/triangulation/zev_array_descriptors.h"

#include <mutex>
#include <new>

namespace {

// Counterpart of placement new on a ZevMalloc block. A factory's transport ends here through its
// handle, so factories must allocate the same way. Null is accepted, which lets callers skip the
// test.
template <typename Object>
void DestroyAllocated(Object* object)
{
    if (object) {
        object->~Object();
        ZevFree(object);
    }
}

} // namespace

// ---- factory

CacheWideString LocalFileTransportFactory::LocalPathOf(const CacheWideString& uri)
{
    const uint32_t colon = uri.Find(u':', 0);
    // Only the exact scheme "file" is stripped; a plain path, a drive path such as "C:/a" or
    // another scheme comes back unchanged.
    if (colon == CacheWideString::npos || uri.Substring(0, colon) != CacheWideString(u"file"))
        return uri;
    CacheWideString path = uri.Substring(colon + 1);
    uint32_t slashes = 0;
    while (slashes < path.Length() && path.CharAt(slashes) == u'/')
        ++slashes;
    // A drive after the slashes takes none of them; a path otherwise keeps
    // one, which makes it absolute here.
    const bool drive = path.Length() >= slashes + 2 && path.CharAt(slashes + 1) == u':';
    const uint32_t cut = drive || slashes == 0 ? slashes : slashes - 1;
    path.Erase(0, cut);
    return path;
}

FileTransport* LocalFileTransportFactory::CreateTransport(const CacheWideString& uri)
{
    return new (ZevMalloc(sizeof(LocalFileTransport))) LocalFileTransport(LocalPathOf(uri));
}

// ---- registry

FileTransportRegistry& FileTransportRegistry::Instance()
{
    static std::once_flag once;
    static FileTransportRegistry* registry = nullptr;
    // The registry is built on first use, and call_once makes concurrent first callers wait until
    // the pointer is set.
    std::call_once(once, [] {
        static FileTransportRegistry instance;
        registry = &instance;
    });
    return *registry;
}

// The local factory is kept outside the array, so it stays the last resort however many factories
// are registered.
FileTransportRegistry::FileTransportRegistry()
    : mFactories(&ZevPointerArrayDescriptor),
      mDefaultFactory(new (ZevMalloc(sizeof(LocalFileTransportFactory))) LocalFileTransportFactory())
{
}

FileTransportRegistry::~FileTransportRegistry()
{
    mFactories.Destroy();
}

FileTransportHandle* FileTransportRegistry::OpenFile(const CacheWideString& uri)
{
    FileTransport* transport = CreateTransport(uri);
    if (!transport)
        return nullptr;
    // The caller owns the handle and must run its destructor before ZevFree, as DestroyAllocated
    // does; that also ends the transport.
    return new (ZevMalloc(sizeof(FileTransportHandle))) FileTransportHandle(transport);
}

FileTransportHandle* FileTransportRegistry::OpenFile(const CacheNarrowString& uri)
{
    return OpenFile(CacheWideString(uri, CacheWideString::kUtf8));
}

FileTransportHandle* FileTransportRegistry::OpenFile(const char* uri)
{
    return OpenFile(CacheWideString(uri, CacheWideString::kUtf8));
}

FileTransport* FileTransportRegistry::CreateTransport(const CacheWideString& uri)
{
    // A factory declines a URI by returning null. The first one to answer wins, so registration
    // order is priority order.
    for (int i = 0; i < mFactories.GetCount(); ++i) {
        if (FileTransport* transport = mFactories.Get<FileTransportFactory*>(i)->CreateTransport(uri))
            return transport;
    }
    return mDefaultFactory->CreateTransport(uri);
}

FileTransport* FileTransportRegistry::CreateTransport(const CacheNarrowString& uri)
{
    return CreateTransport(CacheWideString(uri, CacheWideString::kUtf8));
}

FileTransport* FileTransportRegistry::CreateTransport(const char* uri)
{
    return CreateTransport(CacheWideString(uri, CacheWideString::kUtf8));
}

// Null is dropped here because CreateTransport calls through each stored pointer without a test.
// The pointer itself is kept, so a factory must outlive its use by the registry.
void FileTransportRegistry::RegisterFactory(FileTransportFactory* factory)
{
    if (factory)
        mFactories.PushBackPointer(factory);
}

// ---- handle

FileTransportHandle::FileTransportHandle(const CacheWideString& uri)
    : mTransport(FileTransportRegistry::Instance().CreateTransport(uri))
{
}

// Takes ownership of the transport, which may be null. The forwarding methods use it unchecked, so
// IsValid has to be asked first wherever creation can fail.
FileTransportHandle::FileTransportHandle(FileTransport* transport) : mTransport(transport) {}

FileTransportHandle::~FileTransportHandle()
{
    DestroyAllocated(mTransport);
}

FileTransportStatus FileTransportHandle::Read(void* buffer, uint64_t size, uint64_t* count)
{
    return mTransport->Read(buffer, size, count);
}

FileTransportStatus FileTransportHandle::Write(const void* data, uint64_t size, uint64_t* count)
{
    return mTransport->Write(data, size, count);
}

FileTransportStatus FileTransportHandle::Open(unsigned flags)
{
    // A second Open is refused here, before it can reach a transport that is already in use.
    if (mTransport->IsOpen())
        return FileTransportStatus::FromCode(FileTransportStatus::kFileOpen);
    return mTransport->Open(flags);
}

FileTransportStatus FileTransportHandle::ReservedWithMode(int mode)
{
    if (mTransport->IsOpen())
        return FileTransportStatus::FromCode(FileTransportStatus::kFileOpen);
    return mTransport->ReservedWithMode(mode);
}

FileTransportStatus FileTransportHandle::Reserved()
{
    if (mTransport->IsOpen())
        return FileTransportStatus::FromCode(FileTransportStatus::kFileOpen);
    return mTransport->Reserved();
}

FileTransportStatus FileTransportHandle::MakeDirectory()
{
    if (mTransport->IsOpen())
        return FileTransportStatus::FromCode(FileTransportStatus::kFileOpen);
    return mTransport->MakeDirectory();
}

FileTransportStatus FileTransportHandle::MakeDirectories()
{
    if (mTransport->IsOpen())
        return FileTransportStatus::FromCode(FileTransportStatus::kFileOpen);
    return mTransport->MakeDirectories();
}

FileTransportStatus FileTransportHandle::Close()
{
    if (!mTransport->IsOpen())
        return FileTransportStatus::FromCode(FileTransportStatus::kFileNotOpen);
    return mTransport->Close();
}

FileTransportStatus FileTransportHandle::List(CacheWideStringList& list, bool fullPaths)
{
    if (!mTransport->IsDirectory())
        return FileTransportStatus::FromCode(FileTransportStatus::kNotADirectory);
    // Cleared only once the transport is known to be a directory, so a refused call leaves the
    // caller's list as it was.
    list.Clear();
    return mTransport->List(list, fullPaths);
}

FileTransportStatus FileTransportHandle::CopyTo(FileTransportHandle& other)
{
    // Only this side is tested; the generic FileTransport::CopyTo also tests the destination.
    if (mTransport->IsOpen())
        return FileTransportStatus::FromCode(FileTransportStatus::kFileOpen);
    return mTransport->CopyTo(*other.mTransport);
}

FileTransportStatus FileTransportHandle::MoveTo(FileTransportHandle& other)
{
    if (mTransport->IsOpen())
        return FileTransportStatus::FromCode(FileTransportStatus::kFileOpen);
    return mTransport->MoveTo(*other.mTransport);
}

FileTransportStatus FileTransportHandle::Remove(unsigned flags)
{
    if (mTransport->IsOpen())
        return FileTransportStatus::FromCode(FileTransportStatus::kFileOpen);
    // Files, and directories with kRemoveEntryOnly set, go straight to the transport's own Remove;
    // other directories take the recursive route below.
    if (!mTransport->IsDirectory() || (flags & kRemoveEntryOnly))
        return mTransport->Remove();
    // The core's folder removal walks the tree: links inside are removed,
    // never followed, and a folder that is itself a link is refused.
    CacheWideString path = mTransport->GetPath();
    if (ZevPathUtils::DeleteFolder(path.Utf8Text()))
        return FileTransportStatus();
    // When the folder removal reports failure, the transport gets its own attempt, and its status
    // becomes the answer.
    return mTransport->Remove();
}

FileTransportStatus FileTransportHandle::GetInfo(FileTransportInfo& info, bool withOwner)
{
    // Clears what an earlier query left, so a reused info cannot show values of another file.
    info.Reset();
    FileTransportStatus status = mTransport->GetInfo(info);
    // With the owner requested, the status returned is that of GetOwnerGroup. The generic version
    // answers kUnsupported although the other fields were filled successfully.
    if (status.code == FileTransportStatus::kSuccess && withOwner)
        return mTransport->GetOwnerGroup(info);
    return status;
}

// ---- free functions

FileTransportStatus FileTransportGetInfo(const CacheWideString& uri, FileTransportInfo& info)
{
    FileTransportHandle handle(uri);
    // The registry may have produced no transport, and GetInfo would dereference it.
    if (!handle.IsValid())
        return FileTransportStatus::FromCode(FileTransportStatus::kNotImplemented);
    return handle.GetInfo(info, false);
}

FileTransportStatus FileTransportGetInfo(const CachePath& path, FileTransportInfo& info)
{
    return FileTransportGetInfo(path.GetPath(), info);
}

bool FileTransportExists(const CachePath& path)
{
    FileTransportInfo info;
    return FileTransportGetInfo(path, info).code == FileTransportStatus::kSuccess && info.exists;
}

bool FileTransportExists(const char* path)
{
    return FileTransportExists(CachePath(CacheWideString(path, CacheWideString::kLocale)));
}

bool FileTransportIsWritable(const CachePath& path)
{
    FileTransportInfo info;
    return FileTransportGetInfo(path, info).code == FileTransportStatus::kSuccess && info.writable;
}

bool FileTransportIsWritable(const char* path)
{
    return FileTransportIsWritable(CachePath(CacheWideString(path, CacheWideString::kLocale)));
}

bool FileTransportExistsFlag(const char* path)
{
    FileTransportInfo info;
    // The status is dropped on purpose of the result: unlike FileTransportExists, the answer here
    // rests on the flag alone.
    FileTransportGetInfo(CachePath(CacheWideString(path, CacheWideString::kLocale)), info);
    return info.exists;
}

int FileTransportReadBytes(const char* path, void* buffer, int size)
{
    if (!buffer || size < 0)
        return -1;
    // Answered before any file is touched, so a request for zero bytes gives 0 even for a path
    // that cannot be opened.
    if (size == 0)
        return 0;
    FileTransportHandle* handle =
        FileTransportRegistry::Instance().OpenFile(CacheWideString(path, CacheWideString::kLocale));
    if (!handle)
        return -1;
    int result = -1;
    if (handle->Open(kFileTransportRead).code == FileTransportStatus::kSuccess) {
        uint64_t count = 0;
        if (handle->Read(buffer, static_cast<uint64_t>(size), &count).code == FileTransportStatus::kSuccess)
            result = static_cast<int>(count);
    }
    DestroyAllocated(handle);
    return result;
}

bool FileTransportCopyFile(const char* source, const char* destination)
{
    FileTransportRegistry& registry = FileTransportRegistry::Instance();
    FileTransportHandle* from = registry.OpenFile(CacheWideString(source, CacheWideString::kLocale));
    FileTransportHandle* to = registry.OpenFile(CacheWideString(destination, CacheWideString::kLocale));
    // Both handles must exist before either is used. If just one was created, the calls below
    // still release it, since DestroyAllocated ignores null.
    const bool copied = from && to && from->CopyTo(*to).code == FileTransportStatus::kSuccess;
    DestroyAllocated(from);
    DestroyAllocated(to);
    return copied;
}

bool FileTransportIsReservedName(const CachePath& path)
{
    CacheWideString base(path.GetBaseName());
    // Upper-casing first makes the comparisons ignore case, so "nul" matches as well.
    base.ToUpper();
    for (const char16_t* reserved : {u"CON", u"PRN", u"AUX", u"NUL"}) {
        if (base == CacheWideString(reserved))
            return true;
    }
    // The numbered device names have exactly four characters; this test also keeps CharAt(3)
    // within the text.
    if (base.Length() != 4)
        return false;
    const CacheWideString prefix = base.Substring(0, 3);
    // Accepts COM1 to COM9 and LPT1 to LPT9. "COM0" fails on its digit, and "COM10" was already
    // turned away by its length of 5.
    const char16_t last = static_cast<char16_t>(base.CharAt(3));
    return (prefix == CacheWideString(u"COM") || prefix == CacheWideString(u"LPT")) && CacheCharIsDigit(last) &&
           last != u'0';
}
