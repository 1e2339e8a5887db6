#include "scene/formats/zev7/zev7_property_templates.h"

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_handle.h"

namespace {

constexpr int kZev7TemplateFlagCount = 23;

bool Zev7HasLocalFlags(const ZevProperty& property)
{
    // One walk of the table chain for all the bits first: where no level
    // overrides any of them, none is modified, which is nearly every
    // property; otherwise each bit on its own, as a combined answer can
    // also come from two levels overriding different bits.
    constexpr uint32_t kAllTemplateFlags = (1u << kZev7TemplateFlagCount) - 1;
    if (!property.IsValid() || property.GetHandle().GetFlagsInheritType(kAllTemplateFlags, true) != 0)
        return false;
    for (int bit = 0; bit < kZev7TemplateFlagCount; ++bit) {
        if (property.IsFlagModified(1u << bit))
            return true;
    }
    return false;
}

void Zev7CopyMissingFlags(const ZevProperty& from, ZevProperty& to)
{
    for (int bit = 0; bit < kZev7TemplateFlagCount; ++bit) {
        const uint32_t flag = 1u << bit;
        if (from.IsFlagModified(flag) && !to.IsFlagModified(flag))
            to.ModifyFlag(flag, from.GetFlag(flag));
    }
}

} // namespace

void Zev7PropertyTemplateMap::Clear()
{
    for (auto& entry : mTemplates)
        entry.second->Destroy();
    mTemplates.clear();
}

bool Zev7PropertyTemplateMap::Add(const ZevClassId& classId, ZevObject* templateObject)
{
    if (!templateObject)
        return false;
    if (classId.IsNull() || mTemplates.count(classId) != 0) {
        templateObject->Destroy();
        return false;
    }
    mTemplates[classId] = templateObject;
    return true;
}

ZevObject* Zev7PropertyTemplateMap::Find(const ZevClassId& classId) const
{
    const auto found = mTemplates.find(classId);
    return found == mTemplates.end() ? nullptr : found->second;
}

bool Zev7PropertyTemplateMap::ApplyTo(ZevObject* object) const
{
    if (!object)
        return false;
    const ZevObject* templateObject = Find(object->GetRuntimeClassId());
    if (!templateObject)
        return false;
    const ZevProperty& root = object->GetRootProperty();
    const ZevProperty& templateRoot = templateObject->GetRootProperty();
    root.GetHandle().BeginNameIndex();
    for (ZevProperty source = templateRoot.GetFirstDescendent(); source.IsValid();
         source = templateRoot.GetNextDescendent(source)) {
        const bool localValue = source.GetValueInheritType() == 0;
        const bool localFlags = Zev7HasLocalFlags(source);
        if (!localValue && !localFlags)
            continue;
        const ZevString name = source.GetHierarchicalName();
        ZevProperty target = object->FindPropertyHierarchical(name.Buffer(), true);
        if (target.IsValid()) {
            if (localValue && target.GetValueInheritType() != 0)
                target.CopyValue(source);
            if (localFlags)
                Zev7CopyMissingFlags(source, target);
            continue;
        }
        const ZevProperty sourceParent = source.GetParent();
        ZevProperty parent;
        if (sourceParent == templateRoot)
            parent = root;
        else
            parent = object->FindPropertyHierarchical(sourceParent.GetHierarchicalName().Buffer(), true);
        if (!parent.IsValid())
            continue;
        ZevProperty created = ZevProperty::CreateFrom(parent, source, false);
        if (created.IsValid())
            created.CopyValue(source);
    }
    root.GetHandle().EndNameIndex();
    return true;
}
