/*
 * Creates, converts, counts and releases typed values, handing the type-specific work to the
 * value-type services. Create places record and storage in one block, while Construct fills a
 * caller's record and gives it separate storage; Destroy tells the two apart by address. Values
 * start at count 0, so an owner calls IncRef before the DecRef that is to release them.
 */
#include "scene/core/zev_property_value.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_value_conversion.h"

namespace {

// A created value holds its storage in its own block, right after the
// record and aligned as the allocator aligns blocks: one allocation per
// value instead of two.
constexpr size_t kStorageOffset = (sizeof(ZevPropertyValue) + 15) & ~size_t{15};

void* StorageInBlockOf(ZevPropertyValue* value) { return reinterpret_cast<unsigned char*>(value) + kStorageOffset; }

} // namespace

ZevPropertyValue* ZevPropertyValue::Create(const void* initial, ZevValueType type)
{
    const size_t size = ZevValueTypeSize(type);
    auto* value = static_cast<ZevPropertyValue*>(ZevMalloc(kStorageOffset + size));
    // The block is raw memory with no constructor run, so each field must be assigned here.
    value->mRefCount = 0;
    value->mType = type;
    value->mStorage = size == 0 ? nullptr : ZevValueTypeConstruct(type, StorageInBlockOf(value));
    if (initial && value->mStorage && type != eZevTypeReference)
        ZevValueConvert(value->mStorage, type, initial, type);
    return value;
}

void ZevPropertyValue::Construct(ZevPropertyValue& value, const void* initial, ZevValueType type)
{
    value.mRefCount = 0;
    value.mType = type;
    value.mStorage = ZevValueTypeNew(type);
    if (initial && value.mStorage && type != eZevTypeReference)
        ZevValueConvert(value.mStorage, type, initial, type);
}

void ZevPropertyValue::Destroy(ZevPropertyValue* value)
{
    if (!value)
        return;
    // Storage inside the record's block was never allocated on its own, so it is only destructed
    // here; the ZevFree below releases it with the record.
    if (value->mStorage && value->mStorage == StorageInBlockOf(value)) {
        ZevValueTypeDestruct(value->mType, value->mStorage);
        value->mStorage = nullptr;
    } else {
        value->Destruct();
    }
    ZevFree(value);
}

void ZevPropertyValue::Destruct()
{
    ZevValueTypeDelete(mType, mStorage);
    mStorage = nullptr;
}

ZevPropertyValue* ZevPropertyValue::Clone() const { return Create(mStorage, mType); }

bool ZevPropertyValue::Get(void* value, ZevValueType type) const
{
    return mStorage && value && ZevValueConvert(value, type, mStorage, mType);
}

bool ZevPropertyValue::Set(const void* value, ZevValueType type)
{
    return mStorage && value && ZevValueConvert(mStorage, mType, value, type);
}

void ZevPropertyValue::DecRef()
{
    // Destroy frees this object, so nothing may touch it afterwards.
    if (--mRefCount == 0)
        Destroy(this);
}
