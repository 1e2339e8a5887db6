/*
 * Checks that a character pose keeps a scene of its own with one character in it, and that its
 * queries read the links of that character. Nodes for a link are therefore created in the pose
 * scene, not in the test's scene. The tests then follow the ownership of that scene through
 * cloning, copying and destroying the pose.
 */
#include "scene_test_world.h"

#include "scene/model/zev_character.h"
#include "scene/model/zev_character_pose.h"

namespace {

using CharacterPoseTest = SceneTest;

TEST_F(CharacterPoseTest, NewPoseHoldsItsCharacter)
{
    ZevCharacterPose* pose = Make<ZevCharacterPose>("pose");
    ASSERT_NE(pose->GetPoseScene(), nullptr);
    EXPECT_NE(pose->GetPoseScene(), scene);
    ASSERT_EQ(pose->GetPoseScene()->GetCharacterCount(), 1);
    ASSERT_NE(pose->GetCharacter(), nullptr);
    EXPECT_STREQ(pose->GetCharacter()->GetName(), "PoseCharacter");
    EXPECT_EQ(pose->GetRootNode(), pose->GetPoseScene()->GetRootNode());
}

TEST_F(CharacterPoseTest, LinkQueries)
{
    ZevCharacterPose* pose = Make<ZevCharacterPose>("pose");
    ZevAffineMatrix matrix;
    // Slot 0 is valid but has no link yet, and 241 is one past the last id, 240. Both report
    // false.
    EXPECT_FALSE(pose->GetOffset(0, matrix));
    EXPECT_FALSE(pose->GetOffset(241, matrix));

    ZevNode* hips = ZevNode::Create(pose->GetPoseScene(), "hips");
    // The node position differs from the link offset set below, so a query that mixes up the two
    // shows at once.
    hips->LclTranslation.Set(ZevDouble3(4, 5, 6));
    ZevCharacterLink link;
    link.node = hips;
    link.offsetT = ZevVector4(1, 2, 3, 1);
    ASSERT_TRUE(pose->GetCharacter()->SetCharacterLink(0, link));
    ASSERT_TRUE(pose->GetOffset(0, matrix));
    EXPECT_TRUE(SameXYZ(matrix.GetTranslation(), 1, 2, 3));

    ZevVector4 t, r, s;
    ASSERT_TRUE(pose->GetLocalPosition(0, t, r, s));
    EXPECT_TRUE(SameXYZ(t, 4, 5, 6));
    ASSERT_TRUE(pose->GetGlobalPosition(0, matrix));
    EXPECT_TRUE(SameXYZ(matrix.GetTranslation(), 4, 5, 6));

    // A template without node has an offset but no position.
    ZevCharacterLink templated;
    templated.templateName = "Spine";
    ASSERT_TRUE(pose->GetCharacter()->SetCharacterLink(9, templated));
    EXPECT_TRUE(pose->GetOffset(9, matrix));
    EXPECT_FALSE(pose->GetLocalPosition(9, t, r, s));
    EXPECT_FALSE(pose->GetGlobalPosition(9, matrix));
}

TEST_F(CharacterPoseTest, CloneOwnsAClonedPoseScene)
{
    ZevCharacterPose* pose = Make<ZevCharacterPose>("pose");
    ZevCharacterPose* clone = static_cast<ZevCharacterPose*>(pose->Clone(0));
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->GetPoseScene(), nullptr);
    EXPECT_NE(clone->GetPoseScene(), pose->GetPoseScene());
    ASSERT_NE(clone->GetCharacter(), nullptr);
    EXPECT_NE(clone->GetCharacter(), pose->GetCharacter());

    // Copy differs from Clone: the target ends without a pose scene or character even though Make
    // gave it both, and its queries must then fail cleanly by returning false.
    ZevCharacterPose* copy = Make<ZevCharacterPose>("copy");
    copy->Copy(*pose);
    EXPECT_EQ(copy->GetPoseScene(), nullptr);
    EXPECT_EQ(copy->GetCharacter(), nullptr);
    ZevAffineMatrix matrix;
    EXPECT_FALSE(copy->GetOffset(0, matrix));
}

TEST_F(CharacterPoseTest, DestroyTakesThePoseSceneAlong)
{
    // The counts are taken before the pose exists, so they match at the end only if the scene and
    // all objects inside it went away with the pose.
    const int documents = manager->GetDocumentCount();
    const int objects = manager->GetObjectCount();
    ZevCharacterPose* pose = Make<ZevCharacterPose>("pose");
    EXPECT_EQ(manager->GetDocumentCount(), documents + 1);
    pose->Destroy(false);
    EXPECT_EQ(manager->GetDocumentCount(), documents);
    EXPECT_EQ(manager->GetObjectCount(), objects);
}

} // namespace
