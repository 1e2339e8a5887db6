#pragma once

// A shader of a shading object for one rendering API and language. It owns
// its binding tables and operators as connected sources of its root
// property, names one table as its root and keeps named constants below
// its "Constants" property.

#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_object_filter.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"

class ZevBindingTable;
class ZevBindingOperator;

class ZevImplementation : public ZevRegisteredClass<ZevImplementation, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    void ConstructProperties(bool forceSet) override;

    static const char* const sLanguageDefault; // "MentalRaySL"
    static const char* const sRenderApiDefault; // "MentalRay"

    ZevProperty GetConstants() const;

    // Named targetName and the next process-wide table number; made in the
    // implementation's document when it has one.
    ZevBindingTable* AddNewTable(const char* targetName, const char* targetType);
    ZevBindingTable* GetRootTable() const;
    int GetTableCount() const;
    ZevBindingTable* GetTable(int index) const;
    // The first table in source order whose target name or type matches.
    ZevBindingTable* GetTableByTargetName(const char* name) const;
    ZevBindingTable* GetTableByTargetType(const char* type) const;

    // Numbered on their own; null (nothing connected) when it cannot be made.
    ZevBindingOperator* AddNewBindingOperator(const char* targetName, const char* functionName);
    int GetBindingOperatorCount() const;
    ZevBindingOperator* GetOperatorByTargetName(const char* name) const;

    // The "render" attribute of the description the implementation came from.
    ZevString RenderName;

    ZevTypedProperty<ZevString> Language;
    ZevTypedProperty<ZevString> LanguageVersion;
    ZevTypedProperty<ZevString> RenderAPI;
    ZevTypedProperty<ZevString> RenderAPIVersion;
    ZevTypedProperty<ZevString> RootBindingName;
};

// Recognises implementations by API and language; "*" in a field matches
// anything. Comparisons are byte for byte.
class ZevImplementationFilter : public ZevObjectFilter {
public:
    static const char* const sCriteriaAnyShadingAPI;
    static const char* const sCriteriaAnyShadingAPIVersion;
    static const char* const sCriteriaAnyShadingLanguage;
    static const char* const sCriteriaAnyShadingLanguageVersion;

    explicit ZevImplementationFilter(const char* shadingAPI = sCriteriaAnyShadingAPI,
                                     const char* shadingAPIVersion = sCriteriaAnyShadingAPIVersion,
                                     const char* shadingLanguage = sCriteriaAnyShadingLanguage,
                                     const char* shadingLanguageVersion = sCriteriaAnyShadingLanguageVersion);

    bool IsValid(const ZevObject* object) const override;

    ZevString mShadingAPI;
    ZevString mShadingAPIVersion;
    ZevString mShadingLanguage;
    ZevString mShadingLanguageVersion;
};

// Lights, surface materials and textures (and what derives from them).
bool ZevIsShadingObject(const ZevObject* object);
// The same classes and environments (which the predicate does not take).
ZevCriteria ZevShadingObjectCriteria();
