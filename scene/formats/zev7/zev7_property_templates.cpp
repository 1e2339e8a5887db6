/*
 * Keeps one template object per class and completes objects from it. Add fills the map, and
 * ApplyTo finds the template by the object's runtime class, then goes through the template's
 * locally set properties to fill what the object lacks. That list is built once per template and
 * cached, so a template must be complete before its first use; later changes to it are not picked
 * up.
 */
#include "scene/formats/zev7/zev7_property_templates.h"

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_handle.h"

namespace {

// Only flag bits 0 to 22 are looked at and copied; higher bits stay out of templates.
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

// A flag the target sets itself wins. The source's state is copied either way, so a template can
// also switch a flag off.
void Zev7CopyMissingFlags(const ZevProperty& from, ZevProperty& to)
{
    for (int bit = 0; bit < kZev7TemplateFlagCount; ++bit) {
        const uint32_t flag = 1u << bit;
        if (from.IsFlagModified(flag) && !to.IsFlagModified(flag))
            to.ModifyFlag(flag, from.GetFlag(flag));
    }
}

} // namespace

// The cached lists go first: they hold properties of the template objects and are keyed by their
// addresses, which a later template could reuse.
void Zev7PropertyTemplateMap::Clear()
{
    mLocalProperties.clear();
    for (auto& entry : mTemplates)
        entry.second->Destroy();
    mTemplates.clear();
}

// Takes ownership of a non-null object even on failure, so the caller must not touch it after
// false.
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

const std::vector<Zev7PropertyTemplateMap::LocalProperty>&
Zev7PropertyTemplateMap::LocalPropertiesOf(const ZevObject& templateObject) const
{
    const auto found = mLocalProperties.find(&templateObject);
    if (found != mLocalProperties.end())
        return found->second;
    // The entry is made before the walk, so a template with nothing local is cached as an empty
    // list and not walked again. References to it stay valid when other templates are added, as
    // map nodes do not move.
    std::vector<LocalProperty>& local = mLocalProperties[&templateObject];
    const ZevProperty& templateRoot = templateObject.GetRootProperty();
    for (ZevProperty source = templateRoot.GetFirstDescendent(); source.IsValid();
         source = templateRoot.GetNextDescendent(source)) {
        // Inherit type 0 means the value is set on the property itself.
        const bool localValue = source.GetValueInheritType() == 0;
        const bool localFlags = Zev7HasLocalFlags(source);
        if (!localValue && !localFlags)
            continue;
        const ZevProperty sourceParent = source.GetParent();
        const bool parentIsRoot = sourceParent == templateRoot;
        local.push_back({source, localValue, localFlags, parentIsRoot, source.GetHierarchicalName().Buffer(),
                         parentIsRoot ? std::string() : std::string(sourceParent.GetHierarchicalName().Buffer())});
    }
    return local;
}

bool Zev7PropertyTemplateMap::ApplyTo(ZevObject* object) const
{
    if (!object)
        return false;
    const ZevObject* templateObject = Find(object->GetRuntimeClassId());
    if (!templateObject)
        return false;
    const ZevProperty& root = object->GetRootProperty();
    // The index has to be ended again, so nothing in the loop may return early; it uses continue
    // only.
    root.GetHandle().BeginNameIndex();
    for (const LocalProperty& local : LocalPropertiesOf(*templateObject)) {
        const ZevProperty& source = local.source;
        ZevProperty target = object->FindPropertyHierarchical(local.name.c_str(), true);
        if (target.IsValid()) {
            // A value the object sets itself is kept.
            if (local.localValue && target.GetValueInheritType() != 0)
                target.CopyValue(source);
            if (local.localFlags)
                Zev7CopyMissingFlags(source, target);
            continue;
        }
        ZevProperty parent;
        if (local.parentIsRoot)
            parent = root;
        else
            parent = object->FindPropertyHierarchical(local.parentName.c_str(), true);
        // Without its parent in the object the property is skipped, not moved elsewhere.
        if (!parent.IsValid())
            continue;
        ZevProperty created = ZevProperty::CreateFrom(parent, source, false);
        // A new property gets the template's value even if only its flags were local there.
        if (created.IsValid())
            created.CopyValue(source);
    }
    root.GetHandle().EndNameIndex();
    return true;
}
