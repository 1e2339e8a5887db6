/*
 * Keeps reusable assets connected to the root property of a document: sub-libraries and shading
 * objects are attached one by one, while ImportAssets moves a whole set over from another
 * document. The system flag and the translation prefix are properties of the document info, so
 * without one the setters do nothing and the getters fall back. Localize goes through
 * GetLocalization, which makes the library's own translation object on first use. That object
 * belongs to the library until Destruct unregisters and destroys it.
 */
#include "scene/model/zev_library.h"

#include "scene/core/zev_localization.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_path.h"
#include "scene/core/zev_translation_table.h"
#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/core/zev_external_ref_resolver.h"
#include "scene/model/zev_collection.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_scoped_destroy_pointer.h"
#include "scene/processing/zev_clone_manager.h"
#include "scene/processing/zev_processor.h"

#include <cstring>
#include <vector>

namespace {

const char kSystemLibrary[] = "SystemLibrary";
const char kLocalizationPrefix[] = "LocalizationPrefix";

// Read path: a missing info or property gives an invalid property and nothing is created, so
// callers test IsValid before Get.
ZevProperty InfoProperty(const ZevDocumentInfo* info, const char* name)
{
    return info ? info->FindProperty(name) : ZevProperty();
}

// Write path: finds the property or creates it, so repeated calls do not add a second one. The
// info must not be null.
ZevProperty MakeInfoProperty(ZevDocumentInfo* info, ZevBuiltInDataType type, const char* name)
{
    ZevProperty property = info->FindProperty(name);
    if (!property.IsValid())
        property = ZevProperty::Create(info, ZevGetBuiltInDataType(type), name, "", true);
    return property;
}

ZevCriteria AssetFilter()
{
    return !ZevCriteria::ObjectTypeStrict(ZevGlobalSettings::ClassId) &&
           !ZevCriteria::ObjectTypeStrict(ZevCollection::ClassId);
}

// Shared by CloneAsset and ImportAssets, so cloning and importing follow the same dependents.
ZevCriteria DependentsFilter()
{
    return ZevCriteria::ObjectType(ZevObject::ClassId) && !ZevCriteria::ObjectType(ZevImplementation::ClassId) &&
           !ZevCriteria::ObjectType(ZevBindingTable::ClassId);
}

// A plain substring test, so a name such as "a..b" is refused as well as "../a".
bool ClimbsOut(const char* path) { return std::strstr(path, "..") != nullptr; }

// A prefix is a base name, possibly with a trailing "-": anything that
// could walk the disk is not searched.
bool IsPlainPrefix(const ZevString& prefix)
{
    const char* text = prefix.Buffer();
    // "sub/Foo" fails on the slash and "C:Foo" on the colon, while "Foo-" passes. An empty text
    // passes too; GetLocalization tests for that itself.
    return std::strpbrk(text, "/\\:") == nullptr && !ClimbsOut(text);
}

} // namespace

// ---- construction

void ZevLibrary::Construct(const ZevObject* cloneSource)
{
    ZevDocument::Construct(cloneSource);
    // A clone starts without a localization as well; with a shared pointer both libraries would
    // destroy the same object in Destruct.
    mLocalization = nullptr;
    ZevDocumentInfo* info = GetDocumentInfo();
    if (!info)
        return;
    MakeInfoProperty(info, ZevBuiltInDataType::Bool, kSystemLibrary).Set(false);
    // The stored prefix is empty, which GetLocalizationBaseNamePrefix turns into kDefaultPrefix.
    MakeInfoProperty(info, ZevBuiltInDataType::KString, kLocalizationPrefix).Set(ZevString());
}

void ZevLibrary::Destruct(bool recursive)
{
    if (mLocalization) {
        // Unregistered before it is destroyed, so the manager is not left with a pointer to a dead
        // object. The base Destruct runs last, after the manager has been used.
        if (ZevManager* manager = GetZevManager())
            manager->RemoveLocalization(mLocalization);
        mLocalization->Destroy();
        mLocalization = nullptr;
    }
    ZevDocument::Destruct(recursive);
}

// ---- flags on the document info

ZevLibrary* ZevLibrary::GetParentLibrary() const { return GetDstObject<ZevLibrary>(0); }

void ZevLibrary::SetSystemLibrary(bool system)
{
    if (ZevDocumentInfo* info = GetDocumentInfo())
        MakeInfoProperty(info, ZevBuiltInDataType::Bool, kSystemLibrary).Set(system);
}

bool ZevLibrary::IsSystemLibrary() const
{
    const ZevProperty property = InfoProperty(GetDocumentInfo(), kSystemLibrary);
    return property.IsValid() && property.Get<bool>();
}

void ZevLibrary::SetLocalizationBaseNamePrefix(const char* prefix)
{
    if (ZevDocumentInfo* info = GetDocumentInfo())
        MakeInfoProperty(info, ZevBuiltInDataType::KString, kLocalizationPrefix).Set(ZevString(prefix));
}

ZevString ZevLibrary::GetLocalizationBaseNamePrefix() const
{
    const ZevDocumentInfo* info = GetDocumentInfo();
    if (!info)
        return ZevString();
    const ZevProperty property = InfoProperty(info, kLocalizationPrefix);
    const ZevString prefix = property.IsValid() ? property.Get<ZevString>() : ZevString();
    // An empty property and a missing one both give the default, so callers cannot tell them
    // apart.
    return prefix.IsEmpty() ? ZevString(kDefaultPrefix) : prefix;
}

// ---- sub-libraries and shading objects

bool ZevLibrary::AddSubLibrary(ZevLibrary* library)
{
    return library && GetRootProperty().ConnectSrcObject(library);
}

bool ZevLibrary::RemoveSubLibrary(ZevLibrary* library)
{
    return library && GetRootProperty().DisconnectSrcObject(library);
}

int ZevLibrary::GetSubLibraryCount() const { return GetSrcObjectCount<ZevLibrary>(); }

ZevLibrary* ZevLibrary::GetSubLibrary(int index) const { return GetSrcObject<ZevLibrary>(index); }

bool ZevLibrary::AddShadingObject(ZevObject* object)
{
    return ZevIsShadingObject(object) && GetRootProperty().ConnectSrcObject(object);
}

bool ZevLibrary::RemoveShadingObject(ZevObject* object)
{
    return object && GetRootProperty().DisconnectSrcObject(object);
}

// Uses the same test and order as GetShadingObject, so valid indexes there run from 0 to this
// count minus 1.
int ZevLibrary::GetShadingObjectCount() const
{
    int count = 0;
    for (int i = 0; i < GetRootProperty().GetSrcObjectCount(); ++i)
        count += ZevIsShadingObject(GetRootProperty().GetSrcObject(i));
    return count;
}

ZevObject* ZevLibrary::GetShadingObject(int index) const
{
    for (int i = 0; i < GetRootProperty().GetSrcObjectCount(); ++i) {
        ZevObject* source = GetRootProperty().GetSrcObject(i);
        // The index drops only on shading objects, because && skips the decrement for others. With
        // sources light, sub-library, texture and index 1, the light lowers it to 0, the
        // sub-library is passed over and the texture is returned. A negative or too large index
        // ends in nullptr.
        if (ZevIsShadingObject(source) && index-- == 0)
            return source;
    }
    return nullptr;
}

// ---- assets

ZevObject* ZevLibrary::CloneAsset(ZevObject* object, ZevObject* container) const
{
    if (!object)
        return nullptr;
    ZevCloneManager cloner;
    ZevCloneManager::CloneSet set;
    const ZevCloneManager::CloneSetElement element(2, 0, 1);
    set.emplace(object, element);
    // Dependents join the set before Clone runs, so the object and what it needs are cloned in one
    // operation.
    cloner.AddDependents(set, object, element, DependentsFilter(), 255);
    cloner.Clone(set, container);
    // Clone records its results in the set, so the copy of the requested object is read back from
    // its own entry.
    return set[object].mObjectClone;
}

// Derives the name only: "C:/lib/props.fbx" gives "C:/lib/props.fbm". ImportAssets checks the path
// and the disk before using it.
ZevString ZevLibrary::MediaFolderFor(const char* sourceUrl)
{
    if (!sourceUrl || !*sourceUrl)
        return ZevString();
    return ZevPathUtils::ChangeExtension(sourceUrl, ".fbm");
}

bool ZevLibrary::ImportAssets(ZevDocument* document) { return ImportAssets(document, AssetFilter()); }

bool ZevLibrary::ImportAssets(ZevDocument* document, const ZevCriteria& criteria)
{
    if (!document)
        return false;
    const ZevProperty& sources = document->GetRootProperty();
    // Nothing to import counts as success, and returning here also avoids creating a media folder.
    if (sources.GetSrcObjectCount(criteria) == 0)
        return true;

    // Gathered in full before anything moves, since disconnecting objects inside this loop would
    // shift the indexes it reads. Being a set, it holds a dependent shared by two assets once.
    ZevCloneManager::ObjectSet assets;
    const ZevCriteria dependents = DependentsFilter();
    for (int i = 0; i < sources.GetSrcObjectCount(criteria); ++i) {
        ZevObject* asset = sources.GetSrcObject(criteria, i);
        assets.insert(asset);
        ZevCloneManager::CollectDependents(assets, asset, dependents, 255);
    }

    // The source URL is file data: the folder is made only beside an
    // absolute path that does not climb and whose folder exists.
    ZevScopedDestroyPointer<ZevProcessorXRefCopyUserLibrary> processor;
    const ZevDocumentInfo* info = GetDocumentInfo();
    const ZevString url = info ? info->SrcDocumentUrl.Get() : ZevString();
    const ZevString folder = MediaFolderFor(url.Buffer());
    if (!folder.IsEmpty() && !ZevPathUtils::IsRelative(url.Buffer()) && !ClimbsOut(url.Buffer()) &&
        ZevPathUtils::FolderExists(ZevPathUtils::GetFolderName(url.Buffer()).Buffer())) {
        // The processor stays empty when the path is refused; the assets are then still moved,
        // without the file step.
        processor.Reset(ZevProcessorXRefCopyUserLibrary::Create(GetManagerInterface(), ""));
        if (processor) {
            processor->OutputDirectory.Set(folder);
            processor->CopyExternalAssets.Set(false);
            // Made only once the processor exists, so a failed creation leaves no empty folder
            // behind.
            ZevPathUtils::CreateFolder(folder.Buffer());
        }
    }

    for (ZevObject* asset : assets) {
        if (processor)
            processor->ApplyToObject(asset);
        // Connected to the library before it leaves the document, so the asset is not without an
        // owner in between.
        GetRootProperty().ConnectSrcObject(asset);
        document->GetRootProperty().DisconnectSrcObject(asset);
    }
    // Counts again on the live connections: true means no matching object is left under the
    // document's root.
    return sources.GetSrcObjectCount(criteria) == 0;
}

// ---- localization

ZevLocalization* ZevLibrary::GetLocalization()
{
    if (!mLocalization) {
        mLocalization = ZevLocalization::Create();
        ZevManager* manager = GetZevManager();
        if (mLocalization && manager)
            manager->AddLocalization(mLocalization);
    }
    if (!mLocalization)
        return nullptr;
    const ZevString prefix = GetLocalizationBaseNamePrefix();
    // A name already set marks the lookup as done, so later calls return here and a prefix changed
    // afterwards is not searched. An empty prefix must stop here too, because the last character
    // is read below.
    if (prefix.IsEmpty() || !mLocalization->GetName().IsEmpty() || !IsPlainPrefix(prefix))
        return mLocalization;
    mLocalization->SetName(ZevPathUtils::GetFileName(prefix.Buffer(), true).Buffer());
    ZevString baseName(prefix);
    // "Foo" becomes "Foo-" and "Foo-" stays as it is, so the search gets one separator either way.
    if (baseName.Buffer()[baseName.GetLength() - 1] != '-')
        baseName += "-";
    ZevString found;
    ZevManager* manager = GetZevManager();
    if (manager && manager->GetExternalRefResolver().Search(baseName.Buffer(), "xlf", this, found))
        mLocalization->SetFolder(ZevPathUtils::GetFolderName(found.Buffer()).Buffer());
    return mLocalization;
}

const char* ZevLibrary::Localize(const char* id, const char* defaultText) const
{
    // The cast is needed because the localization may be created and named during this const call.
    ZevLocalization* localization = const_cast<ZevLibrary*>(this)->GetLocalization();
    ZevTranslationTable* table = localization ? localization->GetCurrentTable() : nullptr;
    // Has is asked first; otherwise an id missing here could end in the default text without the
    // base class being tried.
    if (table && table->Has(id))
        return table->Translate(id, defaultText);
    return ZevDocument::Localize(id, defaultText);
}
