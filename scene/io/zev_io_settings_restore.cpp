#include "scene/io/zev_io_settings_restore.h"

#include "scene/core/zev_property_table.h"
#include "scene/io/zev_io_settings.h"

#include <cstring>

namespace {

bool SameText(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

bool SameOptionInfo(const ZevIOOptionInfo* a, const ZevIOOptionInfo* b)
{
    if (!a || !b)
        return a == b;
    if (a->labels.GetCount() != b->labels.GetCount())
        return false;
    for (int i = 0; i < a->labels.GetCount(); ++i) {
        if (!SameText(a->labels.GetStringAt(i), b->labels.GetStringAt(i)))
            return false;
    }
    return true;
}

bool SameLimits(const ZevProperty& a, const ZevProperty& b)
{
    if (a.HasMinLimit() != b.HasMinLimit() || a.HasMaxLimit() != b.HasMaxLimit())
        return false;
    if (a.HasMinLimit() && a.GetMinLimit() != b.GetMinLimit())
        return false;
    return !a.HasMaxLimit() || a.GetMaxLimit() == b.GetMaxLimit();
}

bool SameEnumItems(const ZevProperty& a, const ZevProperty& b)
{
    const int count = a.GetEnumCount();
    if (count != b.GetEnumCount())
        return false;
    for (int i = 0; i < count; ++i) {
        if (!SameText(a.GetEnumValue(i), b.GetEnumValue(i)))
            return false;
    }
    return true;
}

const ZevPropertyDefinition* DefinitionOf(const ZevProperty& property)
{
    const ZevPropertyHandle& handle = property.GetHandle();
    return handle.GetTable() ? handle.GetTable()->FindDefinition(handle.GetId()) : nullptr;
}

// True when both read one stored value: the one their shared class table
// holds, say. Anything else is compared by value.
bool SameStoredValue(const ZevProperty& a, const ZevProperty& b)
{
    const ZevPropertyHandle& first = a.GetHandle();
    const ZevPropertyHandle& second = b.GetHandle();
    if (!first.GetTable() || !second.GetTable())
        return false;
    const ZevPropertyValue* value = first.GetTable()->FindValue(first.GetId());
    return value && value == second.GetTable()->FindValue(second.GetId());
}

bool SameValue(const ZevProperty& a, const ZevProperty& b) { return SameStoredValue(a, b) || a.CompareValue(b); }

// Everything but the value. Options of settings objects of one class
// mostly read one shared definition, which holds the name, type, label,
// tag, limits, enum items and info record: those need no comparing then.
bool SameOptionShape(const ZevIOSettings& ownerA, const ZevProperty& a, const ZevIOSettings& ownerB,
                     const ZevProperty& b)
{
    const ZevPropertyDefinition* definition = DefinitionOf(a);
    const bool shared = definition && definition == DefinitionOf(b);
    if (!shared &&
        !(SameText(a.GetNameAsCStr(), b.GetNameAsCStr()) && a.GetPropertyDataType() == b.GetPropertyDataType() &&
          a.GetLabel(false) == b.GetLabel(false) && a.GetUserTag() == b.GetUserTag() && SameLimits(a, b) &&
          SameEnumItems(a, b) && SameOptionInfo(ownerA.GetOptionInfo(a), ownerB.GetOptionInfo(b))))
        return false;
    if (a.GetFlags() != b.GetFlags())
        return false;
    // Without a connection record on either side there is nothing to count.
    const ZevPropertyHandle& first = a.GetHandle();
    const ZevPropertyHandle& second = b.GetHandle();
    if (!first.GetTable()->FindConnection(first.GetId()) && !second.GetTable()->FindConnection(second.GetId()))
        return true;
    return a.GetSrcPropertyCount() == b.GetSrcPropertyCount() &&
           a.GetDstPropertyCount() == b.GetDstPropertyCount() && a.GetSrcObjectCount() == b.GetSrcObjectCount() &&
           a.GetDstObjectCount() == b.GetDstObjectCount();
}

// Same place in the tree: the same ids below the same parent ids, or else
// parents of the same name.
bool SamePlace(const ZevProperty& a, const ZevProperty& b)
{
    const ZevPropertyHandle& first = a.GetHandle();
    const ZevPropertyHandle& second = b.GetHandle();
    if (first.GetId() == second.GetId() &&
        first.GetTable()->GetParentId(first.GetId()) == second.GetTable()->GetParentId(second.GetId()))
        return true;
    return SameText(a.GetParent().GetNameAsCStr(), b.GetParent().GetNameAsCStr());
}

bool SameDirection(const ZevIODirectionInfo& a, const ZevIODirectionInfo& b)
{
    return a.timeMode == b.timeMode && a.asfDocument == nullptr && b.asfDocument == nullptr &&
           a.direction == b.direction;
}

// The walk of both functions; `restore` writes the prototype's values into
// `settings` where they differ, once the whole shape is known to match.
bool CompareSettings(ZevIOSettings& settings, const ZevIOSettings& prototype, bool restore)
{
    ZevIOSettings& target = const_cast<ZevIOSettings&>(settings);
    ZevIOSettings& source = const_cast<ZevIOSettings&>(prototype);
    if (target.GetUILanguage() != source.GetUILanguage() ||
        !SameDirection(target.GetImportInfo(), source.GetImportInfo()) ||
        !SameDirection(target.GetExportInfo(), source.GetExportInfo()))
        return false;
    const ZevProperty& rootA = target.GetRootProperty();
    const ZevProperty& rootB = source.GetRootProperty();
    if (!rootA.IsValid() || !rootB.IsValid() || !SameOptionShape(target, rootA, source, rootB))
        return false;
    // Shape first, over the whole tree: a tree that cannot be restored is
    // left untouched.
    int differing = 0;
    ZevProperty a = rootA.GetFirstDescendent();
    ZevProperty b = rootB.GetFirstDescendent();
    for (; a.IsValid() && b.IsValid(); a = rootA.GetNextDescendent(a), b = rootB.GetNextDescendent(b)) {
        if (!SameOptionShape(target, a, source, b) || !SamePlace(a, b))
            return false;
        if (!SameValue(a, b))
            ++differing;
    }
    if (a.IsValid() || b.IsValid())
        return false;
    if (differing == 0)
        return true;
    if (!restore)
        return false;
    a = rootA.GetFirstDescendent();
    b = rootB.GetFirstDescendent();
    for (; a.IsValid() && b.IsValid(); a = rootA.GetNextDescendent(a), b = rootB.GetNextDescendent(b)) {
        if (!SameValue(a, b) && (!a.CopyValue(b) || !a.CompareValue(b)))
            return false;
    }
    return true;
}

} // namespace

bool ZevIOSettingsRestoreValues(ZevIOSettings& settings, const ZevIOSettings& prototype)
{
    return CompareSettings(settings, prototype, true);
}

bool ZevIOSettingsEqual(const ZevIOSettings& a, const ZevIOSettings& b)
{
    return CompareSettings(const_cast<ZevIOSettings&>(a), b, false);
}
