/*
 * Implements a class id as a thin pointer to a heap record that all copies of the id share. The
 * setters can be const since they write to that record and not to the id, so a change shows
 * through every copy. Parent links join the records into a chain, which the type name and prefix
 * look-ups climb. A null id is accepted throughout: look-ups give an empty string, a null or 0,
 * and setters return false.
 */
#include "scene/core/zev_class_id.h"

#include "scene/core/zev_alloc.h"

#include <new>

ZevClassId::ZevClassId(const char* name, const ZevClassId& parent, ZevObjectAllocator allocator,
                       const char* typeName, const char* subTypeName)
{
    mInfo = new (ZevMalloc(sizeof(ZevClassIdInfo))) ZevClassIdInfo{
        ZevString(name ? name : ""),
        parent.mInfo,
        allocator,
        ZevString(typeName ? typeName : ""),
        ZevString(subTypeName ? subTypeName : ""),
        ZevString(),
        ZevPropertyHandle(),
        0,
    };
}

void ZevClassId::Destroy()
{
    if (!mInfo)
        return;
    // The record was built by placement new in ZevMalloc memory, so it takes an explicit
    // destructor call before ZevFree.
    mInfo->~ZevClassIdInfo();
    ZevFree(mInfo);
    mInfo = nullptr;
}

const char* ZevClassId::GetName() const { return mInfo ? mInfo->className.Buffer() : ""; }

ZevClassId ZevClassId::GetParent() const { return ZevClassId(mInfo ? mInfo->parent : nullptr); }

ZevObject* ZevClassId::Create(ZevManager& manager, const char* name, const ZevObject* cloneSource) const
{
    if (!mInfo || !mInfo->allocator)
        return nullptr;
    return mInfo->allocator(manager, name, cloneSource);
}

bool ZevClassId::SetAllocator(ZevObjectAllocator allocator) const
{
    if (!mInfo)
        return false;
    mInfo->allocator = allocator;
    return true;
}

const char* ZevClassId::GetZevTypeName(bool askParent) const
{
    if (!mInfo)
        return "";
    const ZevClassIdInfo* info = mInfo;
    // A class with an empty name under a parent named "Object" gives "Object" with askParent and
    // "" without. The climb stops at the root even if its name is empty.
    while (askParent && info->zevTypeName.IsEmpty() && info->parent)
        info = info->parent;
    return info->zevTypeName.Buffer();
}

bool ZevClassId::SetZevTypeName(const char* name) const
{
    if (!mInfo)
        return false;
    mInfo->zevTypeName = name ? name : "";
    return true;
}

const char* ZevClassId::GetZevSubTypeName() const { return mInfo ? mInfo->zevSubTypeName.Buffer() : ""; }

bool ZevClassId::SetZevSubTypeName(const char* name) const
{
    if (!mInfo)
        return false;
    mInfo->zevSubTypeName = name ? name : "";
    return true;
}

bool ZevClassId::SetObjectTypePrefix(const char* prefix) const
{
    if (!mInfo)
        return false;
    // A null or empty prefix makes GetObjectTypePrefix inherit again.
    mInfo->objectTypePrefix = prefix ? prefix : "";
    return true;
}

const char* ZevClassId::GetObjectTypePrefix() const
{
    if (!mInfo)
        return "";
    const ZevClassIdInfo* info = mInfo;
    while (info->objectTypePrefix.IsEmpty() && info->parent)
        info = info->parent;
    return info->objectTypePrefix.Buffer();
}

ZevPropertyHandle* ZevClassId::GetClassRootProperty() const { return mInfo ? &mInfo->classRootProperty : nullptr; }

int ZevClassId::AddInstance() const { return mInfo ? ++mInfo->instanceCount : 0; }

int ZevClassId::ReleaseInstance() const { return mInfo ? --mInfo->instanceCount : 0; }

int ZevClassId::GetInstanceCount() const { return mInfo ? mInfo->instanceCount : 0; }
