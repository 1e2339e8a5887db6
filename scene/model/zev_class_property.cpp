/*
 * Creates class properties and handles reference properties, whose value is the connected source
 * object. The Init functions first look for an unchanged property in the class table and return it
 * as it is; otherwise they create or find one, write defaults if due and set the static flag.
 * Reads and writes of references notify the owner first.
 */
#include "scene/model/zev_class_property.h"

#include "scene/core/zev_property_table.h"

ZevProperty ZevCreateClassProperty(const ZevProperty& parent, ZevBuiltInDataType type, const char* name, bool force,
                                   bool& defaultsDue, uint32_t extraFlags)
{
    bool found = false;
    ZevProperty property = ZevProperty::Create(parent, ZevGetBuiltInDataType(type), name, "", true, &found);
    // An existing property with force false gives defaultsDue false, so its value and flags
    // survive; force true makes the defaults due again. An invalid property never gets defaults.
    defaultsDue = property.IsValid() && (force || !found);
    if (defaultsDue && extraFlags != 0)
        property.ModifyFlag(extraFlags, true);
    return property;
}

ZevProperty ZevInitClassCompound(ZevObject& object, const char* name, bool force)
{
    ZevProperty unchanged = ZevFindUnchangedClassProperty(object.GetRootProperty(), name, force);
    if (unchanged.IsValid())
        return unchanged;
    bool defaultsDue = false;
    ZevProperty property =
        ZevCreateClassProperty(object.GetRootProperty(), ZevBuiltInDataType::Compound, name, force, defaultsDue, 0);
    property.ModifyFlag(ZevPropertyFlags::kStatic, true);
    return property;
}

ZevProperty ZevInitClassReferenceProperty(ZevObject& object, const char* name, bool force, uint32_t extraFlags)
{
    ZevProperty unchanged = ZevFindUnchangedClassProperty(object.GetRootProperty(), name, force);
    if (unchanged.IsValid())
        return unchanged;
    bool defaultsDue = false;
    ZevProperty property = ZevCreateClassProperty(object.GetRootProperty(), ZevBuiltInDataType::Object, name, force,
                                                  defaultsDue, extraFlags);
    // The owner is asked only when the default is due; a refusal keeps the present sources, yet
    // the static flag is still set.
    if (defaultsDue && property.NotifySetRequest())
        property.DisconnectAllSrcObject();
    property.ModifyFlag(ZevPropertyFlags::kStatic, true);
    return property;
}

void ZevAddEnumValues(ZevProperty& property, const char* const* names, int count)
{
    property.GetHandle().AddEnumValues(names, count);
}

// Only source 0 counts: if it has another class the result is null, even when a later source would
// match.
ZevObject* ZevGetReferencedObject(const ZevProperty& property, const ZevClassId& classId)
{
    if (!property.NotifyGet())
        return nullptr;
    ZevObject* object = property.GetSrcObject(0);
    return object && object->GetClassId().Is(classId) ? object : nullptr;
}

bool ZevSetReferencedObject(ZevProperty& property, ZevObject* object, bool* refused)
{
    const bool granted = property.NotifySetRequest();
    if (refused)
        *refused = !granted;
    if (!granted)
        return false;
    // The old sources go before the null test, so passing null clears the reference although the
    // result is false.
    property.DisconnectAllSrcObject();
    if (!object || !property.ConnectSrcObject(object))
        return false;
    property.SetValueInheritType(0);
    return property.NotifySet();
}
