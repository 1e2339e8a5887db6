#pragma once

// How a class creates its properties in ConstructProperties: below the
// object's root with an empty label, finding an existing property of that
// name instead of making a second one; the extra flags and the default are
// written only when construction is forced (the class table is new) or the
// property is new; every class property then gets the static flag.

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_property_table.h"

#include <cstdint>

// Creates or finds the property below the parent (a compound, or the
// object's root); defaultsDue tells whether the default must be written.
ZevProperty ZevCreateClassProperty(const ZevProperty& parent, ZevBuiltInDataType type, const char* name, bool force,
                                   bool& defaultsDue, uint32_t extraFlags);

// The property as the class table holds it, when construction would find
// it there and change nothing (not forced, nothing of the object's own, the
// static flag already shown); else the invalid property.
inline ZevProperty ZevFindUnchangedClassProperty(const ZevProperty& parent, const char* name, bool force)
{
    ZevPropertyTable* table = parent.GetHandle().GetTable();
    if (force || !table)
        return ZevProperty();
    const int id = table->FindUnchangedClassChild(parent.GetHandle().GetId(), name, ZevPropertyFlags::kStatic);
    return id == -1 ? ZevProperty() : ZevProperty(ZevPropertyHandle(table, id));
}

template <typename T>
ZevProperty ZevInitClassProperty(const ZevProperty& parent, ZevBuiltInDataType type, const char* name, bool force,
                                 const T& value, uint32_t extraFlags = 0)
{
    ZevProperty unchanged = ZevFindUnchangedClassProperty(parent, name, force);
    if (unchanged.IsValid())
        return unchanged;
    bool defaultsDue = false;
    ZevProperty property = ZevCreateClassProperty(parent, type, name, force, defaultsDue, extraFlags);
    if (defaultsDue)
        property.Set(value);
    property.ModifyFlag(ZevPropertyFlags::kStatic, true);
    return property;
}

template <typename T>
ZevProperty ZevInitClassProperty(ZevObject& object, ZevBuiltInDataType type, const char* name, bool force,
                                 const T& value, uint32_t extraFlags = 0)
{
    return ZevInitClassProperty(object.GetRootProperty(), type, name, force, value, extraFlags);
}

// A compound: no value, only the static flag.
ZevProperty ZevInitClassCompound(ZevObject& object, const char* name, bool force);

// A reference ("object") property: its default is no source object, taken
// only when the owner grants the set request.
ZevProperty ZevInitClassReferenceProperty(ZevObject& object, const char* name, bool force, uint32_t extraFlags = 0);

// Reference properties: the first source object when it is of the class
// (or derived), after the owner has been told of the read; else null.
ZevObject* ZevGetReferencedObject(const ZevProperty& property, const ZevClassId& classId);
// Asks the owner, drops every source and connects the object; only a link
// made makes the value local and is announced. False when the owner
// refuses (refused is then set), for null, or when the link fails.
bool ZevSetReferencedObject(ZevProperty& property, ZevObject* object, bool* refused = nullptr);

// Appends the names in order; a plain enum refuses names it already has.
void ZevAddEnumValues(ZevProperty& property, const char* const* names, int count);
