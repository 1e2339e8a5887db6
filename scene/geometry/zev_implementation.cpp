/*
 * Builds shader implementations with their binding tables and operators, and filters objects by
 * rendering API and language. New tables and operators get a numbered object name, keep the plain
 * target name in a property, and are connected to the root property. Lookups walk those
 * connections and compare the properties, so nothing is cached. The filter compares four
 * properties of an implementation with wanted values, and the last functions sort out shading
 * objects by class.
 */
#include "scene/geometry/zev_implementation.h"

#include "scene/geometry/zev_binding_operator.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_scene_settings.h"

#include <atomic>
#include <cstring>

namespace {

// Shared by every implementation of every manager; loads may run on
// several threads with managers of their own.
std::atomic<int> gNextTableNumber{1};
// Kept apart from the table numbers, so making operators leaves no gaps in them. Being atomic, it
// gives each caller a different number without a lock.
std::atomic<int> gNextOperatorNumber{1};

// "diffuse" with number 3 gives "diffuse 3"; a null target name leaves just the space and the
// number.
ZevString NumberedName(const char* targetName, int number)
{
    ZevString name(targetName ? targetName : "");
    name += " ";
    name += ZevString(number);
    return name;
}

// Compares byte for byte, with null counting as empty text.
bool Same(const ZevString& a, const char* b) { return std::strcmp(a.Buffer(), b ? b : "") == 0; }

} // namespace

const char* const ZevImplementation::sLanguageDefault = "MentalRaySL";
const char* const ZevImplementation::sRenderApiDefault = "MentalRay";

// The base class sets up its properties first. The string properties start with the default
// language and API or empty, and forceSet is passed on to each.
void ZevImplementation::ConstructProperties(bool forceSet)
{
    ZevObject::ConstructProperties(forceSet);
    using Type = ZevBuiltInDataType;
    const ZevString empty;
    Language = ZevInitClassProperty(*this, Type::KString, "ShaderLanguage", forceSet, ZevString(sLanguageDefault));
    LanguageVersion = ZevInitClassProperty(*this, Type::KString, "ShaderLanguageVersion", forceSet, empty);
    RenderAPI = ZevInitClassProperty(*this, Type::KString, "RenderAPI", forceSet, ZevString(sRenderApiDefault));
    RenderAPIVersion = ZevInitClassProperty(*this, Type::KString, "RenderAPIVersion", forceSet, empty);
    RootBindingName = ZevInitClassProperty(*this, Type::KString, "RootBindingName", forceSet, empty);
    // A bare compound: no value, no flag.
    ZevProperty::Create(this, ZevGetBuiltInDataType(Type::Compound), "Constants", "", true);
}

ZevProperty ZevImplementation::GetConstants() const { return FindProperty("Constants"); }

ZevBindingTable* ZevImplementation::AddNewTable(const char* targetName, const char* targetType)
{
    // The number is taken before creation, so a failed attempt still uses it up and numbers may
    // have gaps.
    const ZevString name = NumberedName(targetName, gNextTableNumber.fetch_add(1));
    ZevObject* document = GetDocument();
    ZevBindingTable* table = document ? ZevBindingTable::Create(document, name.Buffer())
                                      : ZevBindingTable::Create(GetManagerInterface(), name.Buffer());
    if (!table)
        return nullptr;
    // The target name is stored without the number, and this is what GetTableByTargetName
    // compares. Two tables may share it, in which case the first connected one is found.
    table->TargetName.Set(ZevString(targetName));
    table->TargetType.Set(ZevString(targetType));
    // The connection is what makes the table visible to GetTableCount, GetTable and the searches.
    GetRootProperty().ConnectSrcObject(table);
    return table;
}

// Resolved by name on each call, so a change of RootBindingName or of a table's target name takes
// effect at once. Null when no table matches.
ZevBindingTable* ZevImplementation::GetRootTable() const
{
    return GetTableByTargetName(RootBindingName.Get().Buffer());
}

int ZevImplementation::GetTableCount() const { return GetSrcObjectCount<ZevBindingTable>(); }

ZevBindingTable* ZevImplementation::GetTable(int index) const
{
    ZevObject* table = GetRootProperty().GetSrcObject(ZevCriteria::ObjectType(ZevBindingTable::ClassId), index);
    // The class is checked again before the cast, and a null or foreign object gives null; the
    // searches below therefore test each table.
    return table && table->GetClassId().Is(ZevBindingTable::ClassId) ? static_cast<ZevBindingTable*>(table)
                                                                      : nullptr;
}

ZevBindingTable* ZevImplementation::GetTableByTargetName(const char* name) const
{
    for (int i = 0, count = GetTableCount(); i < count; ++i) {
        ZevBindingTable* table = GetTable(i);
        if (table && Same(table->TargetName.Get(), name))
            return table;
    }
    return nullptr;
}

ZevBindingTable* ZevImplementation::GetTableByTargetType(const char* type) const
{
    for (int i = 0, count = GetTableCount(); i < count; ++i) {
        ZevBindingTable* table = GetTable(i);
        if (table && Same(table->TargetType.Get(), type))
            return table;
    }
    return nullptr;
}

// Unlike a table, an operator is always created through the manager, even when the implementation
// has a document. Its number comes from the operators' own counter.
ZevBindingOperator* ZevImplementation::AddNewBindingOperator(const char* targetName, const char* functionName)
{
    const ZevString name = NumberedName(targetName, gNextOperatorNumber.fetch_add(1));
    ZevBindingOperator* op = ZevBindingOperator::Create(GetManagerInterface(), name.Buffer());
    if (!op)
        return nullptr;
    op->FunctionName.Set(ZevString(functionName));
    op->TargetName.Set(ZevString(targetName));
    // Without this connection GetBindingOperatorCount and GetOperatorByTargetName would not see
    // the operator.
    GetRootProperty().ConnectSrcObject(op);
    return op;
}

int ZevImplementation::GetBindingOperatorCount() const { return GetSrcObjectCount<ZevBindingOperator>(); }

// Compares the stored target name, not the numbered object name, and returns the first match or
// null.
ZevBindingOperator* ZevImplementation::GetOperatorByTargetName(const char* name) const
{
    for (int i = 0, count = GetBindingOperatorCount(); i < count; ++i) {
        ZevBindingOperator* op = GetSrcObject<ZevBindingOperator>(i);
        if (op && Same(op->TargetName.Get(), name))
            return op;
    }
    return nullptr;
}

// ---- filter

const char* const ZevImplementationFilter::sCriteriaAnyShadingAPI = "*";
const char* const ZevImplementationFilter::sCriteriaAnyShadingAPIVersion = "*";
const char* const ZevImplementationFilter::sCriteriaAnyShadingLanguage = "*";
const char* const ZevImplementationFilter::sCriteriaAnyShadingLanguageVersion = "*";

// With every argument left at its default, the filter accepts any implementation.
ZevImplementationFilter::ZevImplementationFilter(const char* shadingAPI, const char* shadingAPIVersion,
                                                 const char* shadingLanguage, const char* shadingLanguageVersion)
    : mShadingAPI(shadingAPI), mShadingAPIVersion(shadingAPIVersion), mShadingLanguage(shadingLanguage),
      mShadingLanguageVersion(shadingLanguageVersion)
{
}

// All four fields must match. A filter for API "MentalRay" with "*" elsewhere accepts an
// implementation with the default API and rejects one whose API reads "mentalray". Null and
// objects of other classes are rejected before the cast.
bool ZevImplementationFilter::IsValid(const ZevObject* object) const
{
    if (!object || !object->GetClassId().Is(ZevImplementation::ClassId))
        return false;
    const ZevImplementation& implementation = *static_cast<const ZevImplementation*>(object);
    // Pairs each wanted value with its wildcard and property so that one loop handles all four.
    // The strings and properties are held by reference, which is fine as the table does not
    // outlive this call.
    const struct {
        const ZevString& wanted;
        const char* wildcard;
        const ZevTypedProperty<ZevString>& property;
    } checks[] = {
        {mShadingLanguage, sCriteriaAnyShadingLanguage, implementation.Language},
        {mShadingLanguageVersion, sCriteriaAnyShadingLanguageVersion, implementation.LanguageVersion},
        {mShadingAPI, sCriteriaAnyShadingAPI, implementation.RenderAPI},
        {mShadingAPIVersion, sCriteriaAnyShadingAPIVersion, implementation.RenderAPIVersion},
    };
    for (const auto& check : checks) {
        // Only a field that is exactly the wildcard is skipped; a "*" inside longer text is
        // compared literally. An empty wanted value matches only an empty property.
        if (Same(check.wanted, check.wildcard))
            continue;
        if (!Same(check.property.Get(), check.wanted.Buffer()))
            return false;
    }
    return true;
}

// ---- classification

bool ZevIsShadingObject(const ZevObject* object)
{
    if (!object)
        return false;
    const ZevClassId id = object->GetClassId();
    return id.Is(ZevLight::ClassId) || id.Is(ZevSurfaceMaterial::ClassId) || id.Is(ZevTexture::ClassId);
}

ZevCriteria ZevShadingObjectCriteria()
{
    // Here || joins criteria into one larger criterion for searches and does not test an object.
    return ZevCriteria::ObjectType(ZevLight::ClassId) || ZevCriteria::ObjectType(ZevSurfaceMaterial::ClassId) ||
        ZevCriteria::ObjectType(ZevTexture::ClassId) || ZevCriteria::ObjectType(ZevEnvironment::ClassId);
}
