// The collapse of external documents: what the written scene inherits from
// libraries travels inside the file under "Externals", and after the write
// every object is back where it was and "Externals" is gone.

#include "tests/scene/formats/zev7/zev7_round_trip_support.h"

#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_library.h"

#include <string>
#include <vector>

namespace {

// Fixture for scenes whose objects inherit from objects in a library. The tests record the
// membership of scene and library, let the writer move the library objects under "Externals", and
// compare the membership again once the writer has put them back.
class Zev7CollapseExternalsTest : public Zev7RoundTripTest {
protected:
    // The members of a document in order, with the document each is in.
    struct Membership {
        // Both lists run in step: the document at an index is the one the member at that index
        // reports.
        std::vector<ZevObject*> members;
        std::vector<ZevObject*> documents;
        bool operator==(const Membership& other) const
        {
            // Pointers are compared in order, so a copy in an object's place or a changed order
            // counts as a difference.
            return members == other.members && documents == other.documents;
        }
    };

    static Membership MembershipOf(const ZevDocument* document)
    {
        Membership membership;
        const ZevProperty& root = document->GetRootProperty();
        for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
            membership.members.push_back(root.GetSrcObject(i));
            // Recorded separately because an object can be connected to a document and still
            // report another one, or none.
            membership.documents.push_back(root.GetSrcObject(i)->GetDocument());
        }
        return membership;
    }

    // Gives null when the document holds no document of that name, which the tests use to show
    // that "Externals" is gone.
    static ZevDocument* SubDocument(const ZevDocument* document, const char* name)
    {
        const ZevCriteria documents = ZevCriteria::ObjectType(ZevDocument::ClassId);
        return ZevDocument::Cast(document->GetRootProperty().FindSrcObject(documents, name));
    }

    // A library with a phong and the texture on its diffuse colour; the
    // scene's node shows a copy of the phong that reads through to it.
    ZevSurfacePhong* BuildLibraryInstance(ZevLibrary*& library)
    {
        // Created on the manager and not in the scene, so the library is a document outside the
        // one being written.
        library = ZevLibrary::Create(manager, "shelf");
        ZevDocumentInfo* info = ZevDocumentInfo::Create(manager, "");
        // Only the address is set; no file is written there.
        info->SrcDocumentUrl.Set(ZevString((scratch / "libs" / "shelf.zev").string().c_str()));
        library->SetDocumentInfo(info);
        ZevSurfacePhong* wood = ZevSurfacePhong::Create(library, "wood");
        // Set on the library's phong only, so an instance that shows 42 has it by inheritance.
        wood->Shininess.Set(42.0);
        ZevFileTexture* grain = ZevFileTexture::Create(library, "grain");
        grain->SetFileName("/textures/grain.png");
        wood->Diffuse.ConnectSrcObject(grain);
        // The clone belongs to the scene but keeps wood as its template object. That link is the
        // external reference the collapse has to deal with.
        auto* instance = static_cast<ZevSurfacePhong*>(wood->Clone(1, scene));
        ZevNode* node = ZevNode::Create(scene, "table");
        scene->GetRootNode()->AddChild(node);
        node->AddMaterial(instance);
        return instance;
    }

};

TEST_F(Zev7CollapseExternalsTest, LibraryObjectsTravelUnderExternalsAndGoBackAfterTheWrite)
{
    ZevLibrary* library = nullptr;
    ZevSurfacePhong* instance = BuildLibraryInstance(library);
    const Membership sceneBefore = MembershipOf(scene);
    const Membership libraryBefore = MembershipOf(library);

    const std::string path = (scratch / "collapsed.zev").string();
    // Form 0 is the text form, which lets the test search the file's bytes. The collapse happens
    // without a setting asking for it.
    ASSERT_EQ(WriteScene(scene, path, "ZEV201900", 0), "");
    EXPECT_EQ(MembershipOf(scene), sceneBefore);
    EXPECT_EQ(MembershipOf(library), libraryBefore);
    EXPECT_EQ(SubDocument(scene, "Externals"), nullptr);
    // The instance must again inherit from the library's own phong, not from anything left over
    // from the write.
    EXPECT_EQ(instance->GetPropertyTemplateObject()->GetDocument(), library);

    const std::string text = test_support::ReadFileBytes(path);
    EXPECT_EQ(text.find("\"External\""), std::string::npos) << "no reference may leave the file";
    EXPECT_EQ(text.find("FilePathUrl"), std::string::npos);

    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "");
    ZevDocument* externals = SubDocument(read, "Externals");
    ASSERT_NE(externals, nullptr);
    // The mirror carries the library's name, so the path in the file is "Externals", then "shelf",
    // then the objects.
    ZevDocument* mirror = SubDocument(externals, "shelf");
    ASSERT_NE(mirror, nullptr);
    ZevObject* wood = mirror->GetRootProperty().FindSrcObject(ZevCriteria::ObjectType(ZevSurfacePhong::ClassId), "wood");
    ASSERT_NE(wood, nullptr);
    ZevObject* readInstance = read->GetRootNode()->GetChild(0)->GetMaterial(0);
    ASSERT_NE(readInstance, nullptr);
    // The inheritance itself survives the file: the instance read back points to the wood inside
    // the mirror.
    EXPECT_EQ(readInstance->GetPropertyTemplateObject(), wood);
    EXPECT_DOUBLE_EQ(static_cast<ZevSurfacePhong*>(readInstance)->Shininess.Get(), 42.0);
    EXPECT_NE(mirror->GetRootProperty().FindSrcObject(ZevCriteria::ObjectType(ZevFileTexture::ClassId), "grain"),
              nullptr);
    read->Destroy();
}

// The mirror remembers where its document's file was and takes the URLs of
// the written document's.
TEST_F(Zev7CollapseExternalsTest, MirrorsKeepTheOriginalUrlsOfAFreshInfo)
{
    ZevLibrary* library = nullptr;
    BuildLibraryInstance(library);
    scene->GetDocumentInfo()->DocumentUrl.Set(ZevString("/out/written.zev"));
    // The writer is used directly and no file is written, so the state between collapse and
    // restore can be looked at.
    Zev7FileWriter writer(*manager, nullptr, 1, 0, lastStatus);
    ASSERT_TRUE(writer.CollapseExternalDocuments(scene));
    EXPECT_FALSE(writer.CollapseExternalDocuments(scene)) << "one Externals at a time";
    ZevDocument* externals = SubDocument(scene, "Externals");
    ASSERT_NE(externals, nullptr);
    ZevDocument* mirror = SubDocument(externals, "shelf");
    ASSERT_NE(mirror, nullptr);
    ZevDocumentInfo* info = mirror->GetDocumentInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->DocumentUrl.Get().Buffer(), "/out/written.zev");
    // The mirror's own URLs are overwritten with those of the written document, so the earlier
    // ones are kept under names starting with "Original_".
    EXPECT_TRUE(info->FindProperty("Original_SrcDocumentUrl").IsValid());
    EXPECT_TRUE(info->FindProperty("Original_DocumentUrl").IsValid());
    EXPECT_EQ(writer.GetExternalDocumentCopy(library), mirror) << "one mirror per document";
    // After this call the mirror and its info are gone with "Externals", so the pointers taken
    // above must not be used any more.
    writer.RestoreExternalDocuments();
    EXPECT_EQ(SubDocument(scene, "Externals"), nullptr);
}

TEST_F(Zev7CollapseExternalsTest, WithoutExternalReferencesNothingIsAdded)
{
    BuildCheckedScene(scene);
    const Membership before = MembershipOf(scene);
    Zev7FileWriter writer(*manager, nullptr, 1, 0, lastStatus);
    // Having nothing to collapse counts as success; false is kept for a null scene or an
    // "Externals" already in place.
    ASSERT_TRUE(writer.CollapseExternalDocuments(scene));
    EXPECT_EQ(MembershipOf(scene), before) << "an unused Externals is destroyed at once";
    // A restore after a collapse that moved nothing must leave the scene as it is.
    writer.RestoreExternalDocuments();
    EXPECT_EQ(MembershipOf(scene), before);
    EXPECT_FALSE(writer.CollapseExternalDocuments(nullptr));

    const std::string path = (scratch / "plain.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201900", 0), "");
    EXPECT_EQ(test_support::ReadFileBytes(path).find("Externals"), std::string::npos);
}

// With the collapse off, the library stays outside and is referenced.
TEST_F(Zev7CollapseExternalsTest, CollapseOffKeepsTheExternalReference)
{
    ZevLibrary* library = nullptr;
    BuildLibraryInstance(library);
    const std::string path = (scratch / "referencing.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201900", 0, SettingsWith("Export|AdvOptGrp|Zev|COLLAPSE EXTERNALS", false)), "");
    const std::string text = test_support::ReadFileBytes(path);
    // The quotes make this match the whole word only, so "Externals" could not satisfy it; the
    // next check looks for that longer name.
    EXPECT_NE(text.find("\"External\""), std::string::npos);
    EXPECT_EQ(text.find("Externals"), std::string::npos);
}

// Long chains and loops of sources move from a work list, and everything
// goes back, also what had no document of its own and what the moved
// objects refer to or are implemented by.
TEST_F(Zev7CollapseExternalsTest, DeepChainsLoopsAndReferencesMoveAndComeBack)
{
    ZevLibrary* library = ZevLibrary::Create(manager, "deep");
    ZevLibrary* shaders = ZevLibrary::Create(manager, "shaders");
    std::vector<ZevObject*> chain;
    // Long enough that a walk calling itself once for each link would go 20000 calls deep.
    constexpr int kLength = 20000;
    for (int i = 0; i < kLength; ++i) {
        chain.push_back(ZevObject::Create(library, ("link" + std::to_string(i)).c_str()));
        if (i > 0)
            chain[i - 1]->GetRootProperty().ConnectSrcObject(chain[i]);
    }
    // Closes the loop, so a walk that does not remember what it has visited would never end.
    chain.back()->GetRootProperty().ConnectSrcObject(chain.front());
    ZevObject* loose = ZevObject::Create(manager, "loose");
    chain[5]->GetRootProperty().ConnectSrcObject(loose);
    // Connected to the chain yet in no document: the restore must bring back null here and not
    // some default document.
    loose->SetDocument(nullptr);
    // Reached only as the referenced object of a link, not through a source connection.
    ZevObject* target = ZevObject::Create(manager, "target");
    ASSERT_TRUE(chain[7]->SetReferencedObject(target));
    // Lives in a second library and is reached only through chain[9], so it needs a mirror of its
    // own.
    ZevObject* implementation = ZevImplementation::Create(shaders, "program");
    ASSERT_TRUE(chain[9]->AddImplementation(implementation));
    // Only the first link is cloned into the scene. Everything else has to be found by following
    // it from there.
    ASSERT_NE(chain.front()->Clone(1, scene), nullptr);
    const Membership libraryBefore = MembershipOf(library);
    const Membership shadersBefore = MembershipOf(shaders);
    ASSERT_EQ(loose->GetDocument(), nullptr);

    Zev7FileWriter writer(*manager, nullptr, 1, 0, lastStatus);
    ASSERT_TRUE(writer.CollapseExternalDocuments(scene));
    ZevDocument* externals = SubDocument(scene, "Externals");
    ASSERT_NE(externals, nullptr);
    ZevDocument* mirror = SubDocument(externals, "deep");
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(chain.back()->GetDocument(), mirror);
    // The objects are moved, not copied, so the library stands empty until the restore.
    EXPECT_EQ(library->GetRootProperty().GetSrcObjectCount(), 0);
    EXPECT_EQ(target->GetDocument(), externals) << "what has no document goes under Externals itself";
    ZevDocument* shaderMirror = SubDocument(externals, "shaders");
    ASSERT_NE(shaderMirror, nullptr);
    EXPECT_EQ(implementation->GetDocument(), shaderMirror);

    writer.RestoreExternalDocuments();
    EXPECT_EQ(SubDocument(scene, "Externals"), nullptr);
    // Compares order as well as content, so all 20000 links must return to their old places in the
    // library.
    EXPECT_EQ(MembershipOf(library), libraryBefore);
    EXPECT_EQ(MembershipOf(shaders), shadersBefore);
    EXPECT_EQ(loose->GetDocument(), nullptr);
    EXPECT_EQ(target->GetDocument(), nullptr);
    // Moving the objects out and back must not touch the references between them.
    EXPECT_EQ(chain[7]->GetReferencedObject(), target);
}

} // namespace
