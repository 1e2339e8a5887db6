// Libraries: prefix and system flag on the document info, shading objects,
// importing assets with their dependents, the media folder beside the
// source file, and cloning an asset.

#include "tests/scene/model/node_test_world.h"
#include "tests/support/scratch_folder.h"

#include "scene/core/zev_external_ref_resolver.h"
#include "scene/core/zev_localization.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_collection.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_library.h"
#include "scene/model/zev_scoped_destroy_pointer.h"
#include "scene/processing/zev_processor.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using TempFolder = test_support::ScratchFolder;

// The temporary stream is closed at the end of the statement, so the text is on disk when the
// function returns. The parent folder must exist already; a failed open goes unreported.
void WriteFile(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

} // namespace

using LibraryTest = NodeTest;

TEST_F(LibraryTest, PrefixAndSystemFlagLiveOnTheDocumentInfo)
{
    ZevLibrary* library = ZevLibrary::Create(manager, "lib");
    EXPECT_FALSE(library->IsSystemLibrary());
    EXPECT_EQ(library->GetLocalizationBaseNamePrefix(), ZevString("VADAZEDI"));
    library->SetLocalizationBaseNamePrefix("MyLib");
    EXPECT_EQ(library->GetLocalizationBaseNamePrefix(), ZevString("MyLib"));
    library->SetSystemLibrary(true);
    EXPECT_TRUE(library->IsSystemLibrary());

    // Both settings are kept on the document info, so without one the getters fall back to false
    // and an empty text, and the setter has nowhere to write and changes nothing.
    library->SetDocumentInfo(nullptr);
    EXPECT_FALSE(library->IsSystemLibrary());
    library->SetSystemLibrary(true);
    EXPECT_FALSE(library->IsSystemLibrary());
    EXPECT_EQ(library->GetLocalizationBaseNamePrefix(), ZevString(""));
}

TEST_F(LibraryTest, ManagerLibrariesAreLibraries)
{
    ZevLibrary* root = static_cast<ZevLibrary*>(manager->GetRootLibrary());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetSubLibraryCount(), 2);
    // The name is compared exactly, including its run of three spaces.
    EXPECT_STREQ(root->GetSubLibrary(1)->GetName(), "Zev User   Libraries");
    EXPECT_EQ(root->GetSubLibrary(1)->GetParentLibrary(), root);
}

TEST_F(LibraryTest, OnlyShadingObjectsAreTaken)
{
    ZevLibrary* library = ZevLibrary::Create(manager, "lib");
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    EXPECT_FALSE(library->AddShadingObject(mesh));
    EXPECT_EQ(library->GetMemberCount(), 0);
    // Connecting to the root property goes past the type check in AddShadingObject and puts the
    // mesh in front of the light and the material. The count and the indices below must skip it:
    // the shading objects number 2, not 3, and index 1 is the material, not the light.
    library->GetRootProperty().ConnectSrcObject(mesh);
    ZevLight* light = ZevLight::Create(manager, "light");
    ZevSurfaceMaterial* material = ZevSurfaceMaterial::Create(manager, "material");
    EXPECT_TRUE(library->AddShadingObject(light));
    EXPECT_TRUE(library->AddShadingObject(material));
    EXPECT_EQ(library->GetShadingObjectCount(), 2);
    EXPECT_EQ(library->GetShadingObject(1), material);
    EXPECT_EQ(library->GetShadingObject(2), nullptr);
}

TEST_F(LibraryTest, ImportMovesMaterialsWithTheirTexturesButNotSettings)
{
    ZevLibrary* library = ZevLibrary::Create(manager, "lib");
    ZevDocument* document = ZevDocument::Create(manager, "doc");
    ZevGlobalSettings::Create(document, "settings");
    ZevCollection::Create(document, "group");
    // Settings and collections are not assets, so there is nothing to move, and that still counts
    // as success.
    EXPECT_TRUE(library->ImportAssets(document));
    EXPECT_EQ(library->GetMemberCount(), 0);

    ZevSurfaceMaterial* material = ZevSurfaceMaterial::Create(document, "paint");
    // Made in the manager and not in the document, so the texture can reach the library only as a
    // dependent of the material it is connected to.
    ZevTexture* texture = ZevTexture::Create(manager, "grain");
    material->GetRootProperty().ConnectSrcObject(texture);
    EXPECT_TRUE(library->ImportAssets(document));
    // The same pointers turn up in the library and the material is gone from the document:
    // importing moves the objects and doesn't clone them.
    EXPECT_TRUE(library->HasMember(material));
    EXPECT_TRUE(library->HasMember(texture));
    EXPECT_FALSE(document->HasMember(material));
    EXPECT_EQ(document->GetMemberCount(), 2) << "settings and collection stay";
}

TEST_F(LibraryTest, MediaFolderSitsBesideTheSourceAndEscapingUrlsTouchNothing)
{
    EXPECT_EQ(ZevLibrary::MediaFolderFor("C:/lib/assets.zev"), ZevString("C:/lib/assets.fbm"));

    TempFolder temp;
    // This is where the first URL would lead: "lib/../outside.zev" resolves to a file next to
    // "lib", and its media folder would be "outside.fbm" there. The folder "lib" has to exist for
    // the ".." step to resolve on disk.
    const fs::path outside = temp.Path() / "outside";
    fs::create_directories(temp.Path() / "lib");
    // Three URLs for which no folder may be made: one that climbs out with "..", one that is
    // relative, and one whose own folder doesn't exist.
    const std::string escaping[] = {(temp.Path() / "lib" / ".." / "outside.zev").string(), "relative/assets.zev",
                                    (temp.Path() / "missing" / "assets.zev").string()};
    for (const std::string& url : escaping) {
        ZevLibrary* library = ZevLibrary::Create(manager, "lib");
        library->GetDocumentInfo()->SrcDocumentUrl.Set(ZevString(url.c_str()));
        ZevDocument* document = ZevDocument::Create(manager, "doc");
        ZevSurfaceMaterial::Create(document, "paint");
        // Doing without a media folder is no failure: the import itself still succeeds.
        EXPECT_TRUE(library->ImportAssets(document)) << url;
        EXPECT_FALSE(fs::exists(temp.Path() / "outside.fbm")) << url;
        EXPECT_FALSE(fs::exists(temp.Path() / "missing")) << url;
    }
    // A relative URL would resolve against the working directory, outside the scratch folder, so
    // it is looked for there.
    EXPECT_FALSE(fs::exists("relative"));

    // The same steps with an absolute URL in an existing folder do create the media folder, even
    // though the material brings no media file. This shows that the checks in the loop don't pass
    // merely because no folder is ever made.
    ZevLibrary* library = ZevLibrary::Create(manager, "lib");
    library->GetDocumentInfo()->SrcDocumentUrl.Set(ZevString((temp.Path() / "lib" / "assets.zev").c_str()));
    ZevDocument* document = ZevDocument::Create(manager, "doc");
    ZevSurfaceMaterial::Create(document, "paint");
    EXPECT_TRUE(library->ImportAssets(document));
    EXPECT_TRUE(fs::is_directory(temp.Path() / "lib" / "assets.fbm"));
}

TEST_F(LibraryTest, CopyProcessorWritesBareNamesAndReplacesLinksInsteadOfFollowingThem)
{
    TempFolder temp;
    const fs::path out = temp.Path() / "out";
    fs::create_directories(out);
    fs::create_directories(temp.Path() / "deep");
    WriteFile(temp.Path() / "deep" / "wood.png", "wood");
    WriteFile(temp.Path() / "victim.txt", "keep me");
    // A link in the output folder that points elsewhere.
    fs::create_symlink(temp.Path() / "victim.txt", out / "wood.png");

    // The scoped pointer destroys the processor when the test ends, also when it ends early.
    ZevScopedDestroyPointer<ZevProcessorXRefCopy> processor(ZevProcessorXRefCopy::Create(manager, "copy"));
    processor->OutputDirectory.Set(ZevString(out.c_str()));
    ZevObject* holder = ZevObject::Create(manager, "holder");
    // Nothing but its XRefUrl type marks this property as a file reference; the processor is
    // handed just the object and has to find the property on it.
    ZevProperty url = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::XRefUrl), "Url");
    url.Set(ZevString((temp.Path() / "deep" / "wood.png").c_str()));
    EXPECT_TRUE(processor->ApplyToObject(holder));

    // Opening the existing "wood.png" for writing would follow the link and put "wood" into
    // victim.txt. The link has to be replaced by a regular file, so the copy holds "wood" and the
    // victim keeps its text.
    EXPECT_FALSE(fs::is_symlink(out / "wood.png"));
    std::ifstream copied(out / "wood.png");
    std::string text;
    std::getline(copied, text);
    EXPECT_EQ(text, "wood");
    std::ifstream victim(temp.Path() / "victim.txt");
    std::getline(victim, text);
    EXPECT_EQ(text, "keep me");
    // The property ends up with the bare file name, without the source folder "deep" or the output
    // folder.
    EXPECT_EQ(url.Get<ZevString>(), ZevString("wood.png"));
}

TEST_F(LibraryTest, CloneAssetCopiesTheObjectWithItsDependents)
{
    ZevLibrary* library = ZevLibrary::Create(manager, "lib");
    ZevSurfaceMaterial* material = ZevSurfaceMaterial::Create(library, "paint");
    ZevTexture* texture = ZevTexture::Create(library, "grain");
    material->GetRootProperty().ConnectSrcObject(texture);
    ZevDocument* target = ZevDocument::Create(manager, "target");
    ZevObject* clone = library->CloneAsset(material, target);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, material);
    EXPECT_STREQ(clone->GetName(), "paint");
    EXPECT_TRUE(target->HasMember(clone));
    // Looked up through the clone's own connections: the clone must lead to a new texture and not
    // share the one that the original material uses.
    ZevObject* clonedTexture = clone->GetSrcObject<ZevTexture>(0);
    ASSERT_NE(clonedTexture, nullptr);
    EXPECT_NE(clonedTexture, texture);
}

TEST_F(LibraryTest, LocalizationIsMadeOnceAndUnsafePrefixesAreNotSearched)
{
    TempFolder temp;
    WriteFile(temp.Path() / "Shop-fr.xlf", "<xliff/>");
    ZevLibrary* library = ZevLibrary::Create(manager, "lib");
    // The search folder and the prefix must both be set before the first GetLocalization call,
    // because the object made then is handed out again by later calls. The file "Shop-fr.xlf" is
    // what ties the prefix "Shop" to this folder.
    manager->GetExternalRefResolver().AddSearchFolder("Shop tables", temp.Path().c_str());
    library->SetLocalizationBaseNamePrefix("Shop");
    ZevLocalization* localization = library->GetLocalization();
    ASSERT_NE(localization, nullptr);
    EXPECT_EQ(library->GetLocalization(), localization);
    EXPECT_EQ(localization->GetName(), ZevString("Shop"));
    EXPECT_EQ(localization->GetFolder(), ZevString(temp.Path().c_str()));
    // An id with no translation gives back the text passed in as the fallback.
    EXPECT_STREQ(library->Localize("missing.id", "fallback"), "fallback");

    // A second library is needed because the first has already made its localization. A prefix
    // with a path step in it still gives an object, but one with neither folder nor name, so
    // callers needn't handle null.
    ZevLibrary* climbing = ZevLibrary::Create(manager, "climbing");
    climbing->SetLocalizationBaseNamePrefix("../Shop");
    EXPECT_EQ(climbing->GetLocalization()->GetFolder(), ZevString(""));
    EXPECT_EQ(climbing->GetLocalization()->GetName(), ZevString(""));
}
