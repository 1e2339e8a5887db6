#pragma once

// A document of reusable assets: lights, surface materials and textures,
// sub-libraries, and assets taken over from other documents with their
// dependents. A library carries its own translations, found from a
// base-name prefix kept on its document info.

#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"
#include "scene/model/zev_document.h"

class ZevLocalization;

class ZevLibrary : public ZevRegisteredClass<ZevLibrary, ZevDocument> {
public:
    // Used when the prefix property is empty.
    static constexpr const char* kDefaultPrefix = "VADAZEDI";

    using ZevRegisteredClass::ZevRegisteredClass;

    void Construct(const ZevObject* cloneSource) override;
    void Destruct(bool recursive) override;
    // The library's own table first, then the manager's.
    const char* Localize(const char* id, const char* defaultText = nullptr) const override;

    ZevLibrary* GetParentLibrary() const;
    // Both live on the document info; nothing happens without one.
    void SetSystemLibrary(bool system);
    bool IsSystemLibrary() const;
    void SetLocalizationBaseNamePrefix(const char* prefix);
    // Empty without document info; "VADAZEDI" when the property is empty.
    ZevString GetLocalizationBaseNamePrefix() const;

    bool AddSubLibrary(ZevLibrary* library);
    bool RemoveSubLibrary(ZevLibrary* library);
    int GetSubLibraryCount() const;
    ZevLibrary* GetSubLibrary(int index) const;

    // Lights, surface materials and textures only.
    bool AddShadingObject(ZevObject* object);
    bool RemoveShadingObject(ZevObject* object);
    int GetShadingObjectCount() const;
    ZevObject* GetShadingObject(int index) const;

    // A clone of the object and its dependents in the container.
    ZevObject* CloneAsset(ZevObject* object, ZevObject* container) const;
    // Moves the matching members of the document, with their dependents,
    // into the library; files they name are copied beside the library.
    bool ImportAssets(ZevDocument* document);
    bool ImportAssets(ZevDocument* document, const ZevCriteria& criteria);
    // Made on first use and registered with the manager.
    ZevLocalization* GetLocalization();

    // The folder the library's media go to: beside an absolute source path
    // free of "..", whose folder exists; empty otherwise.
    static ZevString MediaFolderFor(const char* sourceUrl);

private:
    ZevLocalization* mLocalization = nullptr;
};

// Lights, surface materials and textures (defined with the shader
// implementations).
bool ZevIsShadingObject(const ZevObject* object);
