#pragma once

// A reference-counted, typed value buffer. The storage is made, converted
// and released by the value-type services; a created value keeps it in the
// record's own block.

#include "scene/core/zev_property_types.h"

#include <cstddef>

class ZevPropertyValue {
public:
    // Count 0 and storage for the type (none for types without a size). An
    // initial value of the same type is copied in, except for references,
    // whose storage is left as made.
    static ZevPropertyValue* Create(const void* initial, ZevValueType type);
    // The same on a record the caller owns, its storage a block of its own;
    // release it with Destruct.
    static void Construct(ZevPropertyValue& value, const void* initial, ZevValueType type);
    // Releases storage and record of a created value whatever the count;
    // null is allowed.
    static void Destroy(ZevPropertyValue* value);
    void Destruct();

    ZevPropertyValue* Clone() const;

    // Conversions between the stored type and the caller's; false without
    // storage or when the pair cannot be converted.
    bool Get(void* value, ZevValueType type) const;
    bool Set(const void* value, ZevValueType type);

    ZevValueType GetType() const { return mType; }
    size_t GetSizeOf() const { return ZevValueTypeSize(mType); }
    int GetComponentCount() const { return ZevValueTypeComponents(mType); }
    const void* GetStorage() const { return mStorage; }

    void IncRef() { ++mRefCount; }
    // The release that brings the count from 1 to 0 destroys the value.
    void DecRef();
    int GetRefCount() const { return mRefCount; }

private:
    int mRefCount;
    ZevValueType mType;
    void* mStorage;
};
