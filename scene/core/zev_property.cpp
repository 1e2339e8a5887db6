/*
 * Implements a property as a light wrapper around a handle, adding owner notification, duplicate
 * checks, copying and path building to what the handle stores. Set and Get ask the owning object
 * first and touch the handle only if it agrees; CopyValue and CompareValue build on them with
 * scratch storage. Creation and lookup report failure through an invalid property, so callers test
 * IsValid before going on. Inheritance questions are answered by the handle, or by following the
 * chain of template objects.
 */
#include "scene/core/zev_property.h"

#include "scene/core/zev_object.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_value_conversion.h"

#include <cstring>

namespace {

// Slot numbers of the handle's limits. The limit methods below use these two only, so slot 1 is
// left alone.
constexpr int kMinSlot = 0;
constexpr int kMaxSlot = 2;

// Flag bits a copy takes over, in the order they are written.
constexpr uint32_t kCopiedFlags[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x40, 0x20};

bool RefusesDoubleLimits(int valueType)
{
    // The second test is a range over enumerators and so depends on their order: a type inserted
    // between eZevTypeString and eZevTypeDateTime would be refused as well.
    return valueType == eZevTypeDouble4 || valueType == eZevTypeDouble4x4 ||
           (valueType >= eZevTypeString && valueType <= eZevTypeDateTime);
}

// Integer and both enum kinds share the Integer accessors.
int CopyType(int valueType)
{
    return (valueType == eZevTypeEnum || valueType == eZevTypeEnumList) ? eZevTypeInteger : valueType;
}

// Scratch storage of a value type, released on every way out.
class ScratchValue : public ZevScratchValue {
public:
    explicit ScratchValue(int type) : ZevScratchValue(static_cast<ZevValueType>(type)) {}
};

} // namespace

// ---- creation

ZevProperty ZevProperty::Create(const ZevProperty& parent, const ZevDataType& type, const char* name,
                                const char* label, bool checkForDuplicate, bool* wasFound)
{
    if (wasFound)
        *wasFound = false;
    if (!parent.IsValid())
        return ZevProperty();
    // The match is by name alone, with case: an existing property comes back as it is, even when
    // its type or label differs from what was asked for. Callers that care must look at wasFound.
    if (checkForDuplicate) {
        const ZevProperty existing = parent.Find(name, true);
        if (existing.IsValid()) {
            if (wasFound)
                *wasFound = true;
            return existing;
        }
    }
    const ZevProperty child(parent.mHandle.Add(name, type.GetHandle()));
    if (child.IsValid() && label)
        child.mHandle.SetLabel(label);
    return child;
}

ZevProperty ZevProperty::Create(ZevObject* object, const ZevDataType& type, const char* name, const char* label,
                                bool checkForDuplicate, bool* wasFound)
{
    if (!object)
        return ZevProperty();
    return Create(object->GetRootProperty(), type, name, label, checkForDuplicate, wasFound);
}

ZevProperty ZevProperty::CreateFrom(const ZevProperty& parent, const ZevProperty& source, bool checkForDuplicate)
{
    if (!parent.IsValid())
        return ZevProperty();
    const ZevString name = source.GetName();
    if (checkForDuplicate) {
        const ZevProperty existing = parent.Find(name, true);
        if (existing.IsValid())
            return existing;
    }
    // Name, type, label, limits, flags and enum texts are taken over, but not the value; CopyValue
    // does that.
    ZevProperty child(parent.mHandle.Add(name, source.GetPropertyDataType().GetHandle()));
    if (!child.IsValid())
        return child;
    child.SetLabel("");
    // Asked without the name fallback, so an unlabelled source gives an unlabelled child instead
    // of one labelled with its name.
    child.SetLabel(source.GetLabel(false));
    // Copied only when present; otherwise the getter's 0.0 would become a real limit on the child.
    // SetMinLimit may still refuse it for types that take no double limits.
    if (source.HasMinLimit())
        child.SetMinLimit(source.GetMinLimit());
    if (source.HasMaxLimit())
        child.SetMaxLimit(source.GetMaxLimit());
    // Each flag is written whether it is set or clear, so a flag the new child already carries is
    // also cleared when the source lacks it.
    for (uint32_t flag : kCopiedFlags)
        child.ModifyFlag(flag, source.GetFlag(flag));
    // Appended in the source's order, so that in a list that starts empty each text keeps its
    // index.
    for (int i = 0; i < source.GetEnumCount(); ++i)
        child.AddEnumValue(source.GetEnumValue(i));
    return child;
}

ZevProperty ZevProperty::CreateFrom(ZevObject* object, const ZevProperty& source, bool checkForDuplicate)
{
    if (!object)
        return ZevProperty();
    return CreateFrom(object->GetRootProperty(), source, checkForDuplicate);
}

// ---- destruction

bool ZevProperty::Destroy()
{
    if (!IsValid())
        return false;
    // Connections in both directions are cut while the handle still exists. Children are not
    // handled here; DestroyRecursively removes them first.
    DisconnectAllSrcProperty();
    DisconnectAllDstProperty();
    return mHandle.Destroy();
}

bool ZevProperty::DestroyRecursively()
{
    if (!IsValid())
        return false;
    DestroyChildren();
    return Destroy();
}

bool ZevProperty::DestroyChildren()
{
    if (!IsValid())
        return false;
    // Asks for the first child anew each round, because a destroyed child can no longer lead to
    // its sibling.
    for (ZevProperty child = GetChild(); child.IsValid(); child = GetChild()) {
        // A child that cannot go would be found again for ever.
        if (!child.DestroyRecursively())
            return false;
    }
    return true;
}

// ---- names and description

const char* ZevProperty::GetNameAsCStr() const
{
    // The root goes by the name of its object; without an owner the handle's own name is used.
    if (IsRoot()) {
        if (const ZevObject* owner = GetZevObject())
            return owner->GetName();
    }
    return mHandle.GetName();
}

ZevString ZevProperty::GetName() const { return ZevString(GetNameAsCStr()); }

ZevString ZevProperty::GetHierarchicalName() const
{
    // The root is left out of paths, since its name is the object's. For Z below Y below X, the
    // path grows from "Z" to "Y|Z" to "X|Y|Z".
    if (!IsValid() || IsRoot())
        return GetName();
    ZevString path = GetName();
    for (ZevProperty parent = GetParent(); parent.IsValid() && !parent.IsRoot(); parent = parent.GetParent())
        path = parent.GetName() + "|" + path;
    return path;
}

ZevString ZevProperty::GetLabel(bool returnNameIfEmpty) const
{
    const char* label = mHandle.GetLabel();
    if ((!label || !*label) && returnNameIfEmpty)
        return GetName();
    return ZevString(label);
}

void ZevProperty::SetLabel(const ZevString& label) { mHandle.SetLabel(label); }

ZevDataType ZevProperty::GetPropertyDataType() const { return ZevDataType(mHandle.GetDataTypeHandle()); }

ZevObject* ZevProperty::GetZevObject() const { return mHandle.GetOwner(); }

void ZevProperty::SetUserTag(int tag) { mHandle.SetUserTag(tag); }

int ZevProperty::GetUserTag() const { return mHandle.GetUserTag(); }

void ZevProperty::SetUserDataPtr(void* data) { mHandle.SetUserData(data); }

void* ZevProperty::GetUserDataPtr() const { return mHandle.GetUserData(); }

// ---- flags

bool ZevProperty::ModifyFlag(uint32_t flag, bool value) { return mHandle.SetFlag(flag, value); }

// With several bits in flag, one set bit is enough: asking for 0x3 is true when just 0x1 is set.
bool ZevProperty::GetFlag(uint32_t flag) const { return (mHandle.GetFlags() & flag) != 0; }

uint32_t ZevProperty::GetFlags() const { return mHandle.GetFlags(); }

int ZevProperty::GetFlagInheritType(uint32_t flag) const { return mHandle.GetFlagsInheritType(flag, false); }

bool ZevProperty::SetFlagInheritType(uint32_t flag, int type) { return mHandle.SetFlagsInheritType(flag, type); }

bool ZevProperty::IsFlagModified(uint32_t flag) const
{
    // Only inherit type 0 counts as modified here, whereas IsModified accepts every type except 1.
    return IsValid() && mHandle.GetFlagsInheritType(flag, true) == 0;
}

// ---- values

bool ZevProperty::Notify(int type) const
{
    // With no owner, or one still under construction, there is nobody to ask and the answer is
    // yes, so values can be set while an object is being built. Otherwise the owner's answer
    // decides.
    ZevObject* owner = GetZevObject();
    if (!owner || !owner->GetObjectFlags(ZevObject::eZevObjectConstructed))
        return true;
    // A copy, because this method is const and the owner gets a property it could change.
    ZevProperty self(*this);
    return owner->PropertyNotify(type, self);
}

bool ZevProperty::NotifySetRequest() { return Notify(eZevPropertySetRequest); }

bool ZevProperty::NotifySet() { return Notify(eZevPropertySet); }

bool ZevProperty::NotifyGet() const { return Notify(eZevPropertyGetRequest); }

bool ZevProperty::Set(const void* value, const int& valueType, bool checkValueEquality)
{
    // The request comes before the write, so a refusal by the owner leaves the value untouched.
    if (!IsValid() || !Notify(eZevPropertySetRequest))
        return false;
    if (!mHandle.Set(value, valueType, checkValueEquality))
        return false;
    // Sent after the write: when the owner answers false here, Set returns false although the new
    // value is already stored.
    return Notify(eZevPropertySet);
}

bool ZevProperty::Get(void* value, const int& valueType) const
{
    // On refusal the caller's buffer is not written, so it should hold a usable default
    // beforehand.
    if (!IsValid() || !Notify(eZevPropertyGetRequest))
        return false;
    return mHandle.Get(value, valueType);
}

bool ZevProperty::CopyValue(const ZevProperty& source)
{
    const int type = mHandle.GetValueType();
    if (!IsValid() || !source.IsValid() || type != source.mHandle.GetValueType())
        return false;
    // The types were compared before this mapping, so an enum property is not copied into an
    // integer one, although both travel as Integer.
    const int copyType = CopyType(type);
    if (copyType == eZevTypeUndefined || copyType == eZevTypeReference)
        return false;
    ScratchValue value(copyType);
    if (!value.Get())
        return false;
    // A refused or failed read leaves the type's zero, as the typed getters do.
    source.Get(value.Get(), copyType);
    // Uses Set and not the bare handle, so the owner of this property can refuse the copy and is
    // told about it.
    return Set(value.Get(), copyType, true);
}

bool ZevProperty::CompareValue(const ZevProperty& other) const
{
    if (!IsValid() || !other.IsValid())
        return false;
    // This property's type is used to read both sides. Unlike CopyValue, the types need not match,
    // and swapping the two properties can change the type the comparison is made in.
    const int type = CopyType(mHandle.GetValueType());
    if (type == eZevTypeUndefined || type == eZevTypeReference)
        return false;
    ScratchValue mine(type);
    ScratchValue theirs(type);
    if (!mine.Get() || !theirs.Get())
        return false;
    Get(mine.Get(), type);
    other.Get(theirs.Get(), type);
    return ZevValueTypeEqual(mine.Get(), theirs.Get(), static_cast<ZevValueType>(type));
}

int ZevProperty::GetValueInheritType() const { return mHandle.GetValueInheritType(false); }

bool ZevProperty::SetValueInheritType(int type) { return mHandle.SetValueInheritType(type); }

bool ZevProperty::IsModified() const { return IsValid() && mHandle.GetValueInheritType(true) != 1; }

bool ZevProperty::IsValueInherited() const
{
    // An invalid property counts as inherited. The recursion below relies on this when the
    // template object has no property at the path.
    if (!IsValid() || mHandle.GetValueInheritType(true) == 1)
        return true;
    const ZevObject* owner = GetZevObject();
    // Inherit type 0 means the value is held here, which ends the search; without an owner there
    // is no template to follow.
    if (mHandle.GetValueInheritType(false) == 0 || !owner)
        return false;
    const ZevObject* source = owner->GetPropertyTemplateObject();
    // The value is not held here and there is no template object left to supply it, so it is
    // inherited.
    if (!source)
        return true;
    // Asks the same question of the same path in the template. If an instance takes its value from
    // a template whose property has inherit type 0, the second call answers false, and so does the
    // first.
    return source->FindPropertyHierarchical(GetHierarchicalName(), true).IsValueInherited();
}

// ---- limits

bool ZevProperty::AcceptsDoubleLimits() const { return !RefusesDoubleLimits(mHandle.GetValueType()); }

bool ZevProperty::HasMinLimit() const { return mHandle.HasLimit(kMinSlot); }

bool ZevProperty::HasMaxLimit() const { return mHandle.HasLimit(kMaxSlot); }

double ZevProperty::GetMinLimit() const
{
    // Stays 0.0 if the handle writes nothing, so HasMinLimit is needed to tell a limit of 0 from
    // none; the maximum works the same way.
    double value = 0.0;
    mHandle.GetLimit(kMinSlot, &value, eZevTypeDouble);
    return value;
}

double ZevProperty::GetMaxLimit() const
{
    double value = 0.0;
    mHandle.GetLimit(kMaxSlot, &value, eZevTypeDouble);
    return value;
}

bool ZevProperty::SetMinLimit(double minimum)
{
    if (!IsValid() || !AcceptsDoubleLimits())
        return false;
    return mHandle.SetLimit(kMinSlot, &minimum, eZevTypeDouble);
}

bool ZevProperty::SetMaxLimit(double maximum)
{
    if (!IsValid() || !AcceptsDoubleLimits())
        return false;
    return mHandle.SetLimit(kMaxSlot, &maximum, eZevTypeDouble);
}

bool ZevProperty::SetLimits(double minimum, double maximum)
{
    // Both are tried before the answers are combined, so one limit may have changed even when the
    // result is false. The two are not compared with each other.
    const bool minimumSet = SetMinLimit(minimum);
    const bool maximumSet = SetMaxLimit(maximum);
    return minimumSet && maximumSet;
}

// ---- enum values

int ZevProperty::AddEnumValue(const char* text) { return mHandle.AddEnumValue(text); }

void ZevProperty::InsertEnumValue(int index, const char* text) { mHandle.InsertEnumValue(index, text); }

int ZevProperty::GetEnumCount() const { return mHandle.GetEnumCount(); }

void ZevProperty::SetEnumValue(int index, const char* text) { mHandle.SetEnumValue(index, text); }

void ZevProperty::RemoveEnumValue(int index) { mHandle.RemoveEnumValue(index); }

const char* ZevProperty::GetEnumValue(int index) const { return mHandle.GetEnumValue(index); }

// ---- hierarchy and search

ZevProperty ZevProperty::GetParent() const { return ZevProperty(mHandle.GetParent()); }

ZevProperty ZevProperty::GetChild() const { return ZevProperty(mHandle.GetChild()); }

ZevProperty ZevProperty::GetSibling() const { return ZevProperty(mHandle.GetSibling()); }

ZevProperty ZevProperty::GetFirstDescendent() const { return ZevProperty(mHandle.GetFirstDescendant()); }

ZevProperty ZevProperty::GetNextDescendent(const ZevProperty& previous) const
{
    // Call this on the property where the walk started, passing the last result as previous;
    // GetFirstDescendent gives the first one.
    return ZevProperty(mHandle.GetNextDescendant(previous.mHandle));
}

ZevProperty ZevProperty::Find(const char* name, bool caseSensitive) const
{
    return ZevProperty(mHandle.Find(name, caseSensitive));
}

ZevProperty ZevProperty::FindOfType(const char* name, const ZevDataType& type, bool caseSensitive) const
{
    // Passes the type's handle along with the name, which the duplicate check in Create does not
    // do.
    return ZevProperty(mHandle.Find(name, type.GetHandle(), caseSensitive));
}

ZevProperty ZevProperty::FindHierarchical(const char* path, bool caseSensitive) const
{
    // Uses the separator that GetHierarchicalName writes, so a path built there can be looked up
    // from the root property.
    return ZevProperty(mHandle.Find(path, "|", caseSensitive));
}
