// An object's view of its property table: finding, walking, copying and
// comparing its properties, and the tables that read through to it.

#include "scene/core/zev_object.h"
#include "scene/core/zev_property_table.h"

#include <cstring>

namespace {

// Keeps a name index on a table for a scope, when none is open already: a
// copy looks every source name up among the destination's children, which
// without an index walks the whole chain for each name.
class ObjectPropertyNameIndexScope {
public:
    explicit ObjectPropertyNameIndexScope(const ZevPropertyHandle& handle)
        : mHandle(handle), mOpened(handle.GetTable() && !handle.GetTable()->HasNameIndex())
    {
        if (mOpened)
            mHandle.BeginNameIndex();
    }
    ~ObjectPropertyNameIndexScope()
    {
        if (mOpened)
            mHandle.EndNameIndex();
    }
    ObjectPropertyNameIndexScope(const ObjectPropertyNameIndexScope&) = delete;
    ObjectPropertyNameIndexScope& operator=(const ObjectPropertyNameIndexScope&) = delete;

private:
    const ZevPropertyHandle& mHandle;
    bool mOpened;
};

}  // namespace

ZevProperty ZevObject::FindProperty(const char* name, bool caseSensitive) const
{
    return mRootProperty.Find(name, caseSensitive);
}

ZevProperty ZevObject::FindProperty(const char* name, const ZevDataType& type, bool caseSensitive) const
{
    return mRootProperty.FindOfType(name, type, caseSensitive);
}

ZevProperty ZevObject::FindPropertyHierarchical(const char* path, bool caseSensitive) const
{
    return mRootProperty.FindHierarchical(path, caseSensitive);
}

ZevProperty ZevObject::GetFirstProperty() const { return mRootProperty.GetFirstDescendent(); }

ZevProperty ZevObject::GetNextProperty(const ZevProperty& property) const
{
    return mRootProperty.GetNextDescendent(property);
}

int ZevObject::GetPropertyCount() const
{
    int count = 0;
    for (ZevProperty p = GetFirstProperty(); p.IsValid(); p = GetNextProperty(p))
        ++count;
    return count;
}

ZevProperty ZevObject::GetClassRootProperty() const
{
    const ZevPropertyHandle* classRoot = GetClassId().GetClassRootProperty();
    return classRoot ? ZevProperty(*classRoot) : ZevProperty();
}

void ZevObject::SetClassRootProperty(const ZevProperty& property)
{
    if (ZevPropertyHandle* classRoot = GetClassId().GetClassRootProperty())
        *classRoot = property.GetHandle();
}

bool ZevObject::HasPropertyTemplateObject() const { return mRootProperty.GetHandle().HasTemplateOwner(); }

ZevObject* ZevObject::GetPropertyTemplateObject() const { return mRootProperty.GetHandle().GetTemplateOwner(); }

bool ZevObject::HasPropertyInstanceObjects() const { return mRootProperty.GetHandle().HasInstances(); }

int ZevObject::GetPropertyInstanceObjectCount() const { return mRootProperty.GetHandle().GetInstanceCount(); }

ZevObject* ZevObject::GetPropertyInstanceObject(int index) const
{
    return mRootProperty.GetHandle().GetInstanceOwner(index);
}

void ZevObject::CopyPropertiesBelow(const ZevProperty& sourceParent, const ZevProperty& destinationParent)
{
    for (ZevProperty source = sourceParent.GetChild(); source.IsValid(); source = source.GetSibling()) {
        if (source.GetHandle().GetValueType() == eZevTypeReference)
            continue;
        ZevProperty destination = destinationParent.Find(source.GetNameAsCStr(), true);
        if (!destination.IsValid())
            destination = ZevProperty::CreateFrom(destinationParent, source, false);
        destination.CopyValue(source);
        CopyPropertiesBelow(source, destination);
    }
}

void ZevObject::CopyPropertyValues(const ZevObject& other)
{
    if (&other == this)
        return;
    const ObjectPropertyNameIndexScope index(mRootProperty.GetHandle());
    CopyPropertiesBelow(other.mRootProperty, mRootProperty);
}

void ZevObject::ResetPropertiesToClassDefaults()
{
    const ZevProperty classRoot = GetClassRootProperty();
    if (!classRoot.IsValid())
        return;
    const ObjectPropertyNameIndexScope index(mRootProperty.GetHandle());
    CopyPropertiesBelow(classRoot, mRootProperty);
}

bool ZevObject::HasEqualPropertyValues(const ZevObject& other) const
{
    if (GetClassId() != other.GetClassId() || GetPropertyCount() != other.GetPropertyCount())
        return false;
    ZevProperty theirs = other.GetFirstProperty();
    for (ZevProperty mine = GetFirstProperty(); mine.IsValid();
         mine = GetNextProperty(mine), theirs = theirs.IsValid() ? other.GetNextProperty(theirs) : theirs) {
        // Compounds and references hold no value to compare; counting them as
        // different would make every object with a compound unequal to itself.
        const int type = mine.GetHandle().GetValueType();
        if (type == eZevTypeReference || type == eZevTypeUndefined)
            continue;
        ZevProperty counterpart = theirs;
        if (!counterpart.IsValid() || std::strcmp(counterpart.GetNameAsCStr(), mine.GetNameAsCStr()) != 0) {
            counterpart = other.FindProperty(mine.GetNameAsCStr(), mine.GetPropertyDataType(), true);
            if (!counterpart.IsValid())
                return false;
        }
        if (!mine.CompareValue(counterpart))
            return false;
    }
    return true;
}
