/*
 * Checks what DestroyWithContent takes along with a scene and what it must leave alone. The
 * fixture notes how many objects and documents the manager holds before a test builds anything,
 * and several tests expect exactly those counts again afterwards. Other tests keep a second scene
 * alive and look through it for links to things that went. ExpectCleanTeardown then confirms that
 * the teardown left no mode switched on.
 */
#include "node_test_world.h"

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_control_set.h"
#include "scene/model/zev_document.h"
#include "scene/model/zev_scene.h"

namespace {

class SceneTeardownTest : public NodeTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first, as it provides the manager. The manager may already hold
        // objects of its own, so the tests compare with these counts and not with zero.
        NodeTest::SetUp();
        objects = manager->GetObjectCount();
        documents = manager->GetDocumentCount();
    }

    void ExpectCleanTeardown() const
    {
        // The flag is static, so one left on would carry over into later tests; a batch depth
        // other than 0 would mean a batch was opened and not closed.
        EXPECT_FALSE(ZevObject::GetFastDestroy());
        EXPECT_EQ(manager->GetBatchDepth(), 0);
    }

    ZevScene* MakeScene(const char* name) { return ZevScene::Create(manager, name); }

    int objects = 0;
    int documents = 0;
};

TEST_F(SceneTeardownTest, EverythingOnlyTheSceneKeepsGoes)
{
    ZevScene* scene = MakeScene("scene");
    ZevNode* parent = ZevNode::Create(scene, "parent");
    scene->GetRootNode()->AddChild(parent);
    ZevNode* child = ZevNode::Create(scene, "child");
    parent->AddChild(child);
    ZevSurfaceLambert* material = ZevSurfaceLambert::Create(scene, "material");
    child->AddMaterial(material);
    // Created in the manager and not in the scene, so the material's Diffuse link is all that ties
    // it to the scene.
    ZevFileTexture* texture = ZevFileTexture::Create(manager, "texture");
    material->Diffuse.ConnectSrcObject(texture);
    // Reached only through the member: goes too.
    ZevObject* chained = ZevObject::Create(manager, "chained");
    texture->GetRootProperty().ConnectSrcObject(chained);

    scene->DestroyWithContent();
    EXPECT_EQ(manager->GetObjectCount(), objects);
    EXPECT_EQ(manager->GetDocumentCount(), documents);
    ExpectCleanTeardown();
}

TEST_F(SceneTeardownTest, SharedTextureSurvivesWithItsOtherLink)
{
    ZevScene* scene = MakeScene("scene");
    ZevScene* other = MakeScene("other");
    ZevSurfaceLambert* material = ZevSurfaceLambert::Create(scene, "material");
    ZevSurfaceLambert* kept = ZevSurfaceLambert::Create(other, "kept");
    ZevFileTexture* texture = ZevFileTexture::Create(manager, "shared");
    material->Diffuse.ConnectSrcObject(texture);
    kept->Diffuse.ConnectSrcObject(texture);
    const int before = manager->GetObjectCount();
    // Two destinations, one per Diffuse property: being created in the manager adds none. After
    // the teardown only the link from kept may remain.
    ASSERT_EQ(texture->GetRootProperty().GetDstCount(), 2);

    scene->DestroyWithContent();
    ExpectCleanTeardown();
    EXPECT_LT(manager->GetObjectCount(), before);
    ASSERT_EQ(texture->GetRootProperty().GetDstCount(), 1);
    EXPECT_EQ(texture->GetRootProperty().GetDst(0).GetZevObject(), kept);
    EXPECT_EQ(kept->Diffuse.GetSrcObject(0), texture);
}

TEST_F(SceneTeardownTest, MemberUsedElsewhereStillGoes)
{
    ZevScene* scene = MakeScene("scene");
    ZevScene* other = MakeScene("other");
    ZevNode* member = ZevNode::Create(scene, "member");
    ZevObject* user = ZevObject::Create(other, "user");
    // Unlike the shared texture, the node is a member of the scene, so this outside link does not
    // save it; the link itself has to disappear from user.
    user->GetRootProperty().ConnectSrcObject(member);
    ASSERT_EQ(user->GetRootProperty().GetSrcObjectCount(), 1);

    scene->DestroyWithContent();
    ExpectCleanTeardown();
    EXPECT_EQ(user->GetRootProperty().GetSrcObjectCount(), 0);
    EXPECT_TRUE(other->GetRootProperty().IsConnectedSrcObject(user));
    // The old pointer is compared only as an address. It must not be dereferenced, since the node
    // is gone.
    for (int i = 0; i < manager->GetObjectCount(); ++i)
        EXPECT_NE(manager->GetObject(i), member);
}

TEST_F(SceneTeardownTest, NestedScenesDocumentsAndPoseScenes)
{
    ZevScene* scene = MakeScene("scene");
    ZevScene* nested = ZevScene::Create(scene, "nested");
    ZevNode::Create(nested, "inner");
    ZevDocument* sub = ZevDocument::Create(scene, "sub");
    ZevObject::Create(sub, "in sub");
    scene->CreateCharacterPose("pose");
    ASSERT_NE(scene->GetCharacterPose(0)->GetPoseScene(), nullptr);
    // At least four documents were added: the scene, the nested scene, the sub document and the
    // pose scene.
    EXPECT_GT(manager->GetDocumentCount(), documents + 3);

    scene->DestroyWithContent();
    ExpectCleanTeardown();
    EXPECT_EQ(manager->GetDocumentCount(), documents);
    EXPECT_EQ(manager->GetObjectCount(), objects);
}

TEST_F(SceneTeardownTest, CharactersAndTheirNodesGoTogether)
{
    ZevScene* scene = MakeScene("scene");
    ZevCharacter* character = scene->GetCharacter(scene->CreateCharacter("rig"));
    ZevNode* hips = ZevNode::Create(scene, "hips");
    scene->GetRootNode()->AddChild(hips);
    // The hips are held by the root, by this link property and by the control set's effector, so
    // the teardown meets the same node by several routes.
    character->FindProperty("HipsLink").ConnectSrcObject(hips);
    ZevEffector effector;
    effector.node = hips;
    character->GetControlSet()->SetEffector(0, effector);
    // A node of another scene keeps no record of the character that went.
    ZevScene* other = MakeScene("other");
    ZevNode* outside = ZevNode::Create(other, "outside");
    ZevCharacterLink link;
    link.node = outside;
    character->SetCharacterLink(1, link);

    scene->DestroyWithContent();
    ExpectCleanTeardown();
    // The node outlives the scene because it belongs to other, so it can be asked whether its
    // record of the character was removed.
    EXPECT_EQ(outside->GetCharacterLinkCount(), 0);
}

TEST_F(SceneTeardownTest, LongChainsDoNotExhaustTheStack)
{
    ZevScene* scene = MakeScene("scene");
    ZevObject* last = ZevObject::Create(scene, "head");
    // Each link is held only by the one before it, so the teardown has to follow 100,000 steps in
    // a row. Recursing once per link would need that many nested calls.
    for (int i = 0; i < 100000; ++i) {
        ZevObject* next = ZevObject::Create(manager, "link");
        last->GetRootProperty().ConnectSrcObject(next);
        last = next;
    }
    scene->DestroyWithContent();
    ExpectCleanTeardown();
    EXPECT_EQ(manager->GetObjectCount(), objects);
}

} // namespace
