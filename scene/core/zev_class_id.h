#pragma once

// Run-time description of a toolkit class: name, parent, allocator, the type
// names it is written under in files, and its class root property. Class ids
// compare by identity of their record, never by name.

#include "scene/core/zev_property_handle.h"
#include "scene/core/zev_string.h"

class ZevObject;
class ZevManager;

using ZevObjectAllocator = ZevObject* (*)(ZevManager& manager, const char* name, const ZevObject* cloneSource);

struct ZevClassIdInfo {
    ZevString className;
    ZevClassIdInfo* parent;
    ZevObjectAllocator allocator;
    ZevString zevTypeName;
    ZevString zevSubTypeName;
    ZevString objectTypePrefix;
    ZevPropertyHandle classRootProperty;
    int instanceCount;
};

class ZevClassId {
public:
    ZevClassId() = default;
    // Null type names are stored as "".
    ZevClassId(const char* name, const ZevClassId& parent, ZevObjectAllocator allocator,
               const char* typeName = nullptr, const char* subTypeName = nullptr);
    explicit ZevClassId(ZevClassIdInfo* info) : mInfo(info) {}

    // Frees the record (not the class root table, which its owner destroys)
    // and nulls this id; other copies are left dangling.
    void Destroy();

    bool IsNull() const { return mInfo == nullptr; }
    ZevClassIdInfo* GetInfo() const { return mInfo; }

    const char* GetName() const;
    ZevClassId GetParent() const;
    // Null without an id or an allocator.
    ZevObject* Create(ZevManager& manager, const char* name, const ZevObject* cloneSource) const;
    bool SetAllocator(ZevObjectAllocator allocator) const;
    // This class is the other or derives from it.
    bool Is(const ZevClassId& other) const;

    // Empty own name with askParent: the nearest non-empty one up the chain.
    const char* GetZevTypeName(bool askParent = false) const;
    bool SetZevTypeName(const char* name) const;
    // Never inherited.
    const char* GetZevSubTypeName() const;
    bool SetZevSubTypeName(const char* name) const;
    bool SetObjectTypePrefix(const char* prefix) const;
    // Own prefix, or the nearest non-empty one up the chain.
    const char* GetObjectTypePrefix() const;

    // The record's handle, so the caller can replace it; null for the null id.
    ZevPropertyHandle* GetClassRootProperty() const;

    int AddInstance() const;
    int ReleaseInstance() const;
    int GetInstanceCount() const;

    bool operator==(const ZevClassId& other) const { return mInfo == other.mInfo; }
    bool operator!=(const ZevClassId& other) const { return mInfo != other.mInfo; }

private:
    ZevClassIdInfo* mInfo = nullptr;
};

// Inline: connection queries ask it of every object they pass.
inline bool ZevClassId::Is(const ZevClassId& other) const
{
    for (const ZevClassIdInfo* info = mInfo; info; info = info->parent) {
        if (info == other.mInfo)
            return true;
    }
    return false;
}
