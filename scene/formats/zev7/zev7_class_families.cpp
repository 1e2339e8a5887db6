/*
 * Turns a record's type and subtype into a class, makes the record's object, and gathers a
 * document tree's objects by class. Class lookup tries the alias table and then the manager,
 * accepting only classes within the given base; a runtime class is registered only after every
 * lookup has failed and the budget, if given, agrees. Object creation prefers the referenced
 * object and falls back to a new one, with property templates applied last to whatever came out.
 * The budget keeps its remaining count between calls, so a limit for a whole read needs one budget
 * passed to all of them.
 */
#include "scene/formats/zev7/zev7_class_families.h"

#include "scene/model/zev_document.h"

#include <cstring>

namespace {

// Matched on typeName alone, whatever the subtype; className is then looked up by name.
struct Zev7DefinitionAlias {
    const char* typeName;
    const char* className;
};

constexpr Zev7DefinitionAlias kZev7DefinitionAliases[] = {
    {"DAdoProceduralGeometry", "RVZProceduralGeometryDefinition"},
    {"DAdoEnvironment", "RVZEnvironmentDefinition"},
    {"DAdoSwatchScene", "RVZSwatchSceneDefinition"},
};

// Refuses control bytes and 0x7F but lets bytes from 0x80 up pass, so UTF-8 text is accepted. An
// empty text passes as well.
bool Zev7IsPrintableName(const char* text, size_t limit)
{
    const size_t length = std::strlen(text);
    if (length > limit)
        return false;
    for (size_t i = 0; i < length; ++i) {
        // Where plain char is signed, a byte such as 0xC3 would be negative and fail the test
        // below as a control character.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

// Turns a class outside base into a null id, so callers need only IsNull to decide whether to try
// the next lookup.
ZevClassId Zev7ClassWithin(const ZevClassId& found, const ZevClassId& base)
{
    return !found.IsNull() && found.Is(base) ? found : ZevClassId();
}

// Ends the walk up a template chain that loops back on itself; such an object gets depth 1024.
constexpr int kZev7MaximumTemplateDepth = 1024;

} // namespace

bool Zev7RuntimeClassBudget::Allow(const char* typeName, const char* subtypeName)
{
    if (mRemaining <= 0 || !typeName || !subtypeName)
        return false;
    // The class name joins both with "_": it too stays within the limit.
    if (std::strlen(typeName) + std::strlen(subtypeName) + 1 > static_cast<size_t>(kMaximumNameLength))
        return false;
    // Only the type must be non-empty; an empty subtype is allowed. By the joined limit above,
    // lengths 200 and 54 pass (255 with the "_"), while 200 and 55 do not.
    if (typeName[0] == '\0' || !Zev7IsPrintableName(typeName, kMaximumNameLength) ||
        !Zev7IsPrintableName(subtypeName, kMaximumNameLength))
        return false;
    // Refused names cost nothing. The charge is taken before the caller registers the class,
    // whatever the registration returns.
    --mRemaining;
    return true;
}

ZevClassId Zev7FindClassForZevType(const ZevClassId& base, const char* typeName, const char* subtypeName)
{
    if (!typeName)
        typeName = "";
    if (!subtypeName)
        subtypeName = "";
    for (const Zev7DefinitionAlias& alias : kZev7DefinitionAliases) {
        if (std::strcmp(typeName, alias.typeName) == 0) {
            // An alias whose class is unknown or outside base does not end the search; the general
            // lookups below still run.
            const ZevClassId found = Zev7ClassWithin(ZevManager::FindClass(alias.className), base);
            if (!found.IsNull())
                return found;
        }
    }
    ZevClassId found = Zev7ClassWithin(ZevManager::FindClassByZevType(typeName, subtypeName), base);
    // The subtype is tried before the type, and empty texts are not looked up as class names.
    if (found.IsNull() && subtypeName[0] != '\0')
        found = Zev7ClassWithin(ZevManager::FindClass(subtypeName), base);
    if (found.IsNull() && typeName[0] != '\0')
        found = Zev7ClassWithin(ZevManager::FindClass(typeName), base);
    return found;
}

ZevClassId Zev7ClassIdForZevType(const ZevClassId& base, const char* typeName, const char* subtypeName,
                                 ZevManager& manager, Zev7RuntimeClassBudget* budget)
{
    (void)manager;
    if (!typeName)
        typeName = "";
    if (!subtypeName)
        subtypeName = "";
    const ZevClassId found = Zev7FindClassForZevType(base, typeName, subtypeName);
    // Without a base there is nothing to derive a runtime class from, so the null id is returned
    // and no budget is spent.
    if (!found.IsNull() || base.IsNull())
        return found;
    if (budget && !budget->Allow(typeName, subtypeName))
        return ZevClassId();
    ZevString className(typeName);
    className += "_";
    className += subtypeName;
    const ZevClassIdInfo* baseInfo = base.GetInfo();
    return ZevManager::RegisterRuntimeClass(className.Buffer(), base, baseInfo ? baseInfo->allocator : nullptr,
                                            typeName, subtypeName);
}

ZevObject* Zev7CreateObjectOfClass(const ZevClassId& classId, ZevManager& manager, const char* name,
                                   ZevObject* referencedObject, const Zev7PropertyTemplateMap* templates,
                                   const char* definitionClassName)
{
    ZevObject* result = nullptr;
    // A referenced object of another class is ignored and a new object is made instead.
    if (referencedObject && referencedObject->GetClassId().Is(classId)) {
        if (referencedObject->IsContentLoaded() || referencedObject->LoadContent() != 0) {
            ZevObject* clone = referencedObject->Clone(1, nullptr);
            // The clone's class is tested again; a wrong one is destroyed and result stays null,
            // which leads to the creation below.
            if (clone && clone->GetClassId().Is(classId)) {
                clone->SetInitialName(name);
                clone->SetName(name);
                result = clone;
            } else if (clone) {
                clone->Destroy();
            }
        } else {
            // The referenced object itself is returned: it keeps its own name, and the templates
            // below are applied directly to it.
            result = referencedObject;
        }
    }
    if (!result) {
        const ZevClassId definition =
            definitionClassName && definitionClassName[0] != '\0' ? ZevManager::FindClass(definitionClassName)
                                                                   : ZevClassId();
        // A definition class that is found settles the choice: if its object is not of classId,
        // the result is null and classId itself is not tried.
        if (!definition.IsNull()) {
            ZevObject* created = manager.CreateNewObjectFromClassId(definition, name, nullptr, nullptr);
            if (created && created->GetClassId().Is(classId))
                result = created;
            else if (created)
                created->Destroy();
        } else {
            result = manager.CreateNewObjectFromClassId(classId, name, nullptr, nullptr);
            // Zev7CreateObjectOfClassT casts the result with static_cast, so an object of another
            // class must not get out.
            if (result && !result->GetClassId().Is(classId)) {
                result->Destroy();
                result = nullptr;
            }
        }
    }
    if (result && templates)
        templates->ApplyTo(result);
    return result;
}

ZevObject* Zev7CreateObjectFromReference(ZevManager& manager, const char* name, ZevObject* referencedObject,
                                         const ZevClassId& classId, const Zev7PropertyTemplateMap* templates)
{
    ZevObject* result = nullptr;
    if (referencedObject) {
        if (referencedObject->IsContentLoaded() || referencedObject->LoadContent() != 0) {
            result = referencedObject->Clone(1, nullptr);
            if (result) {
                result->SetInitialName(name);
                result->SetName(name);
            }
        } else {
            result = referencedObject;
        }
    }
    // Also reached when cloning returned null. With a null classId as well, the result is null.
    if (!result && !classId.IsNull())
        result = classId.Create(manager, name, nullptr);
    if (result && templates)
        templates->ApplyTo(result);
    return result;
}

int Zev7GetPropertyTemplateDepth(const ZevObject* object)
{
    int depth = 0;
    for (const ZevObject* above = object ? object->GetPropertyTemplateObject() : nullptr;
         above && depth < kZev7MaximumTemplateDepth; above = above->GetPropertyTemplateObject())
        ++depth;
    return depth;
}

void Zev7CollectObjectsOfClass(const ZevClassId& classId, ZevObject* document, Zev7CollectedObjectList& list,
                               const Zev7CollectFilter* filter)
{
    if (!document)
        return;
    const ZevProperty& root = document->GetRootProperty();
    const ZevCriteria ofClass = ZevCriteria::ObjectType(classId);
    const int count = root.GetSrcObjectCount(ofClass);
    for (int i = 0; i < count; ++i) {
        ZevObject* object = root.GetSrcObject(ofClass, i);
        if (!object || (filter && !filter->Accept(object)))
            continue;
        const Zev7CollectedObject entry{object, Zev7GetPropertyTemplateDepth(object)};
        // Insertion from the back, passing only strictly deeper entries, keeps equal depths in
        // order of arrival. With depths 0, 1, 1, 2 in the list, a new 1 goes in at index 3. The
        // list must already be in depth order when passed in.
        int at = list.GetCount();
        while (at > 0 && list[at - 1].depth > entry.depth)
            --at;
        list.InsertAt(at, &entry);
    }
    // Sub-documents come after the document's own objects, which puts the outer document first at
    // equal depth. They share the list and the filter.
    const ZevCriteria ofDocument = ZevCriteria::ObjectType(ZevDocument::ClassId);
    const int documents = root.GetSrcObjectCount(ofDocument);
    for (int i = 0; i < documents; ++i)
        Zev7CollectObjectsOfClass(classId, root.GetSrcObject(ofDocument, i), list, filter);
}
