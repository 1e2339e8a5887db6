#include "scene/core/zev_property_value.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_value_conversion.h"

ZevPropertyValue* ZevPropertyValue::Create(const void* initial, ZevValueType type)
{
    auto* value = static_cast<ZevPropertyValue*>(ZevMalloc(sizeof(ZevPropertyValue)));
    Construct(*value, initial, type);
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
    value->Destruct();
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
    if (--mRefCount == 0)
        Destroy(this);
}
