// Files of the ZEV 5 writer read back: characters, poses, character poses
// and gobos, in the binary and the ASCII form.

#include "zev5_writer_test_support.h"

#include "scene/formats/zev5/zev5_reader.h"
#include "scene/geometry/zev_light.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_pose.h"

namespace {

// Round trip through a file. A test fills the writer fixture's scene, calls WriteAndRead and then
// checks the second scene, copy, which starts out empty. The parameter picks the form of the file:
// true for binary, false for ASCII.
class Zev5ReaderWrittenTest : public Zev5WriterTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // The base goes first because the lines below need the manager it provides. The reader
        // gets settings of its own, with the import options declared on them, so the writer's
        // settings stay as they are.
        Zev5WriterTest::SetUp();
        readSettings = ZevIOSettings::Create(manager, "read");
        ZevAddCommonIOSettings(*readSettings, true);
        ZevDeclareZevImportOptions(*readSettings);
        copy = ZevScene::Create(manager, "copy");
    }

    // Writes scene to a file and reads that file into copy. An ASSERT that fails in here ends only
    // this method and not the calling test, so each test begins its checks with an ASSERT on what
    // copy holds.
    void WriteAndRead()
    {
        const std::string path = dir.File(GetParam() ? "binary.zev" : "ascii.zev");
        ASSERT_TRUE(WriteFile(path, GetParam())) << lastStatus.GetErrorText();
        // The reader takes the status in its constructor and reports later failures of FileOpen
        // and Read through it, so it is declared before the reader and outlives it.
        ZevStatus readStatus;
        Zev5SceneReader reader(*manager, nullptr, 0, readStatus);
        reader.SetIOSettings(readSettings);
        ASSERT_TRUE(reader.FileOpen(path.c_str())) << readStatus.GetErrorText();
        ASSERT_TRUE(reader.Read(copy)) << readStatus.GetErrorText();
        reader.FileClose();
    }

    ScratchDir dir;
    ZevIOSettings* readSettings = nullptr;
    ZevScene* copy = nullptr;
};

TEST_P(Zev5ReaderWrittenTest, CharactersAndTheirLinksComeBack)
{
    ZevNode* hips = SceneNode("hips");
    ZevNode* spine = SceneNode("spine", hips);
    const int index = scene->CreateCharacter("hero");
    ZevCharacter* character = scene->GetCharacter(index);
    ZevCharacterLink reference;
    reference.node = hips;
    reference.offsetT = ZevVector4(1.0, 2.0, 3.0);
    ASSERT_TRUE(character->SetCharacterLink(ZevCharacter::kReferenceNodeId, reference, true));
    // The id is worked out once, for element 0 of group 2, and used for writing and reading alike.
    // This shows that the link comes back in the same place.
    const int spineId = ZevCharacter::GetGroupElementNodeId(2, 0);
    ZevCharacterLink spineLink;
    spineLink.node = spine;
    ASSERT_TRUE(character->SetCharacterLink(spineId, spineLink, true));

    WriteAndRead();
    ASSERT_EQ(copy->GetCharacterCount(), 1);
    ZevCharacter* read = copy->GetCharacter(0);
    EXPECT_STREQ(read->GetName(), "hero");
    ZevCharacterLink readReference;
    ASSERT_TRUE(read->GetCharacterLink(ZevCharacter::kReferenceNodeId, &readReference));
    ASSERT_NE(readReference.node, nullptr);
    // The link must point at the node of the copy. Comparing the pointer with the node found in
    // copy also rules out a link to a different node.
    EXPECT_EQ(readReference.node, copy->FindNodeByName("hips"));
    EXPECT_EQ(readReference.offsetT, ZevVector4(1.0, 2.0, 3.0));
    ZevCharacterLink readSpine;
    ASSERT_TRUE(read->GetCharacterLink(spineId, &readSpine));
    EXPECT_EQ(readSpine.node, copy->FindNodeByName("spine"));
}

TEST_P(Zev5ReaderWrittenTest, PosesCharacterPosesAndGobosComeBack)
{
    ZevNode* hips = SceneNode("hips");
    ZevPose* pose = ZevPose::Create(scene, "bind");
    pose->SetIsBindPose(true);
    ZevMatrix matrix;
    // Only one element is changed, and off the diagonal. If rows and columns were swapped on the
    // way, the 4 would turn up at [1][3] and the check below would fail.
    matrix[3][1] = 4.0;
    pose->Add(hips, matrix);
    scene->AddPose(pose);

    ZevNode* lampNode = SceneNode("lamp");
    ZevLight* lamp = ZevLight::Create(scene, "lamp");
    lamp->FileName.Set(ZevString("gobo.png"));
    // The two flags get opposite values, so a reader or writer that mixes them up is noticed.
    lamp->DrawVolumetricLight.Set(true);
    lamp->DrawGroundProjection.Set(false);
    lampNode->SetNodeAttribute(lamp);

    const int poseIndex = scene->CreateCharacterPose("stance");
    ZevScene* poseScene = scene->GetCharacterPose(poseIndex)->GetPoseScene();
    ASSERT_NE(poseScene, nullptr);
    // A character pose has a scene of its own. The node is created in that scene and hung under
    // its root, not in the scene being written, and it is looked up in the copy's pose scene
    // later.
    poseScene->GetRootNode()->AddChild(ZevNode::Create(poseScene, "posed"));

    WriteAndRead();
    ASSERT_EQ(copy->GetPoseCount(), 1);
    ZevPose* readPose = copy->GetPose(0);
    EXPECT_TRUE(readPose->IsBindPose());
    ASSERT_EQ(readPose->GetCount(), 1);
    // As with character links, the pose has to refer to the copy's own node.
    EXPECT_EQ(readPose->GetNode(0), copy->FindNodeByName("hips"));
    EXPECT_DOUBLE_EQ(readPose->GetMatrix(0)[3][1], 4.0);

    ZevNode* readLamp = copy->FindNodeByName("lamp");
    ASSERT_NE(readLamp, nullptr);
    ASSERT_NE(readLamp->GetLight(), nullptr);
    EXPECT_STREQ(readLamp->GetLight()->FileName.Get().Buffer(), "gobo.png");
    EXPECT_TRUE(readLamp->GetLight()->DrawVolumetricLight.Get());
    EXPECT_FALSE(readLamp->GetLight()->DrawGroundProjection.Get());

    ASSERT_EQ(copy->GetCharacterPoseCount(), 1);
    ZevCharacterPose* readStance = copy->GetCharacterPose(0);
    EXPECT_STREQ(readStance->GetName(), "stance");
    ASSERT_NE(readStance->GetPoseScene(), nullptr);
    EXPECT_NE(readStance->GetPoseScene()->FindNodeByName("posed"), nullptr);
}

// Both tests run once for the ASCII form and once for the binary form.
INSTANTIATE_TEST_SUITE_P(BinaryAndAscii, Zev5ReaderWrittenTest, ::testing::Bool());

} // namespace
