/*
 * Sets up, resets and copies a null's size and look; Reset writes through properties that
 * ConstructProperties initialises, so it runs after the base Construct.
 */
#include "scene/model/zev_null.h"

#include "scene/model/zev_class_property.h"

#include <iterator>

namespace {
// Listed in the order of ELook, since a name's position is its enum value: 0 None, 1 Cross.
const char* const kNullLooks[] = {"None", "Cross"};
}

ZevObject& ZevNull::Copy(const ZevObject& other)
{
    if (!CanCopyFrom(other))
        return *this;
    Reset();
    return ZevNodeAttribute::Copy(other);
}

void ZevNull::Construct(const ZevObject* cloneSource)
{
    ZevNodeAttribute::Construct(cloneSource);
    // A clone skips the defaults here.
    if (!cloneSource)
        Reset();
}

void ZevNull::ConstructProperties(bool forceSet)
{
    ZevNodeAttribute::ConstructProperties(forceSet);
    Size = ZevInitClassProperty(*this, ZevBuiltInDataType::Number, "Size", forceSet, GetSizeDefaultValue());
    Look = ZevInitClassProperty(*this, ZevBuiltInDataType::Enum, "Look", forceSet, static_cast<int>(eCross));
    ZevAddEnumValues(Look, kNullLooks, static_cast<int>(std::size(kNullLooks)));
}

ZevStringList ZevNull::GetTypeFlags() const
{
    ZevStringList flags;
    flags.Add("Null");
    return flags;
}

void ZevNull::Reset()
{
    Size.Set(GetSizeDefaultValue());
    Look.Set(static_cast<int>(eCross));
}
