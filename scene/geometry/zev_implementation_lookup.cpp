/*
 * Finds the shader implementation of an object for a named rendering target. The name selects a
 * fixed filter, and the search then walks from the object along its chain of template objects. At
 * each step implementations already on the object come first, then those connected as sources, and
 * last a description file named by the target's own property. A result is followed through its own
 * templates before it is returned.
 */
#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_implementation_lookup.h"

#include <cstring>

namespace {

struct Target {
    // The name serves twice: callers pass it as the target, and ZevGetImplementation looks up an
    // object property of the same name.
    const char* name;
    // Held by reference, so the filter must outlive the table; both are statics of FindTarget.
    const ZevImplementationFilter& filter;
};

// Built once, on the first lookup; in the order targets are tried.
const Target* FindTarget(const char* name)
{
    static const ZevImplementationFilter preview("PreviewColorAPI", "*", "*", "*");
    static const ZevImplementationFilter mentalRay("MentalRay", "*", "MentalRaySL", "*");
    static const ZevImplementationFilter cgfx("*", "*", "CGFX", "*");
    static const ZevImplementationFilter hlsl("DirectX", "*", "HLSL", "*");
    static const ZevImplementationFilter sfx("*", "*", "SFX", "*");
    static const Target targets[] = {
        {"ImplementationPreview", preview}, {"ImplementationMentalRay", mentalRay}, {"ImplementationCGFX", cgfx},
        {"ImplementationHLSL", hlsl},       {"ImplementationSFX", sfx},
    };
    for (const Target& target : targets) {
        if (name && std::strcmp(target.name, name) == 0)
            return &target;
    }
    return nullptr;
}

// Follows template objects that are implementations too.
ZevImplementation* ThroughTemplates(ZevObject* implementation)
{
    while (implementation && implementation->HasPropertyTemplateObject()) {
        ZevObject* templateObject = implementation->GetPropertyTemplateObject();
        // A template of another class ends the walk, and the last implementation reached is the
        // answer.
        if (!templateObject || !templateObject->GetClassId().Is(ZevImplementation::ClassId))
            break;
        implementation = templateObject;
    }
    return static_cast<ZevImplementation*>(implementation);
}

ZevImplementation* FromSources(const ZevObject& object, const ZevImplementationFilter& filter)
{
    const ZevCriteria implementations = ZevCriteria::ObjectType(ZevImplementation::ClassId);
    const int count = object.GetRootProperty().GetSrcObjectCount(implementations);
    for (int i = 0; i < count; ++i) {
        ZevObject* candidate = object.GetRootProperty().GetSrcObject(implementations, i);
        // The filter judges the connected object itself, not the template that ThroughTemplates
        // may put in its place.
        if (filter.IsValid(candidate))
            return ThroughTemplates(candidate);
    }
    return nullptr;
}

// The description named by the target property, read while "Implementation
// Path" names its folder.
ZevImplementation* FromDescription(ZevObject& object, const ZevProperty& property,
                                   const ZevImplementationFilter& filter)
{
    ZevExternalRefResolver& resolver = object.GetZevManager()->GetExternalRefResolver();
    const ZevString fileName = property.Get<ZevString>();
    ZevString resolved;
    resolver.ResolveUrl(fileName.Buffer(), resolved);
    resolver.AddFolder("Implementation Path", ZevPathUtils::GetFolderName(resolved.Buffer()).Buffer());
    ZevImplementation* loaded = ZevLoadImplementationFromDescription(resolved.Buffer(), &filter, &object);
    // Removed before the result is looked at, so the folder entry goes away even when loading gave
    // null.
    resolver.RemoveFolder("Implementation Path");
    return ThroughTemplates(loaded);
}

} // namespace

ZevImplementation* ZevGetImplementation(const ZevObject* object, const char* target)
{
    // The filters are built on the first call, whatever the arguments.
    const Target* known = FindTarget(target);
    if (!object || !known)
        return nullptr;
    for (ZevObject* current = const_cast<ZevObject*>(object); current;
         current = current->HasPropertyTemplateObject() ? current->GetPropertyTemplateObject() : nullptr) {
        const int count = current->GetImplementationCount(&known->filter);
        // All matches are visited and the last one wins: with three matches, the one at index 2 is
        // returned. FromSources returns the first instead.
        if (count > 0) {
            ZevImplementation* last = nullptr;
            for (int i = 0; i < count; ++i)
                last = ThroughTemplates(current->GetImplementation(i, &known->filter));
            if (last)
                return last;
            // Matches without a usable result skip this object's connections and description; the
            // loop goes on to its template.
            continue;
        }
        const ZevProperty property = current->FindProperty(known->name);
        if (!property.IsValid() || !current->GetZevManager())
            continue;
        if (ZevImplementation* found = FromSources(*current, known->filter))
            return found;
        if (ZevImplementation* loaded = FromDescription(*current, property, known->filter))
            return loaded;
    }
    return nullptr;
}
