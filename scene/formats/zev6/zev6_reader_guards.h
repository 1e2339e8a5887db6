#pragma once

// Scope guards of the ZEV 6 read: a field file's external-reference
// resolver given back, a property name-index bracket closed; and the
// class-tested casts and the document membership the reader's dispatch
// uses.

#include "scene/core/zev_object.h"
#include "scene/core/zev_property_handle.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_document.h"

// Holds a field file and the resolver it had; gives that resolver back.
class ZevFieldFileResolverGuard {
public:
    explicit ZevFieldFileResolverGuard(ZevStreamFieldFile* file)
        : mFile(file), mResolver(file ? file->GetExternalRefResolver() : nullptr)
    {
    }
    ~ZevFieldFileResolverGuard()
    {
        if (mFile)
            mFile->SetExternalRefResolver(mResolver);
    }
    ZevFieldFileResolverGuard(const ZevFieldFileResolverGuard&) = delete;
    ZevFieldFileResolverGuard& operator=(const ZevFieldFileResolverGuard&) = delete;

private:
    ZevStreamFieldFile* mFile;
    ZevExternalRefResolver* mResolver;
};

// Leaves the property name-index bracket the handle entered.
class ZevPropertyNameIndexGuard {
public:
    explicit ZevPropertyNameIndexGuard(const ZevPropertyHandle& handle) : mHandle(handle) {}
    ~ZevPropertyNameIndexGuard() { mHandle.EndNameIndex(); }
    ZevPropertyNameIndexGuard(const ZevPropertyNameIndexGuard&) = delete;
    ZevPropertyNameIndexGuard& operator=(const ZevPropertyNameIndexGuard&) = delete;

private:
    const ZevPropertyHandle& mHandle;
};

// The object when its class is T or derives from it, else null.
template <typename T>
T* ZevCast(ZevObject* object)
{
    return ZevIsOf(object, T::ClassId) ? static_cast<T*>(object) : nullptr;
}

// Connects the object as a member of the document once.
inline void Zev6OwnObject(ZevDocument* document, ZevObject* object)
{
    if (!document || !object || object == document)
        return;
    ZevProperty& root = document->GetRootProperty();
    if (!root.IsConnectedSrcObject(object))
        root.ConnectSrcObject(object);
}
