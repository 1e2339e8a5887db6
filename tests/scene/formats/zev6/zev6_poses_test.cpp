// Pose, character pose, selection and container records of written ZEV 6
// files: pose entries by node name with plain matrix values, pose scenes
// nested whole with the content options given back, container templates
// embedded into binary files only.

#include "tests/scene/formats/zev6/zev6_record_reading.h"

#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_container.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_selection.h"

#include <fstream>
#include <string>
#include <vector>

using Zev6PosesTest = Zev6ObjectsTest;

// Checks the pose, character pose, selection and container records by writing a scene and reading
// fields back through the fixture's read member. Nested fields are entered and left one level at a
// time, so a pose entry takes two leave calls: one for the entry and one for the record around it.
// Where both forms are written, the file is released at the end of each pass. Options set on the
// shared settings object act on the next write.
TEST_F(Zev6PosesTest, PoseEntriesNameTheirNodesAndHoldSixteenPlainValues)
{
    ZevNode* node = SceneNode("ns::joint");
    // The node is called ns::joint, yet the entry is expected as Model::joint, so the namespace
    // prefix must be gone from the written name.
    node->SetNameSpace("ns");
    ZevPose* bind = ZevPose::Create(scene, "bind");
    bind->SetIsBindPose(true);
    ZevMatrix matrix;
    matrix.SetIdentity();
    // The distinct numbers sit in the last row, which makes the order of the written values
    // visible.
    matrix.SetRow(3, ZevVector4(4, 5, 6, 1));
    bind->Add(node, matrix);
    ZevPose* rest = ZevPose::Create(scene, "rest");
    rest->SetIsBindPose(false);
    // The third argument marks the matrix as local. The bind pose leaves it out, so the two poses
    // cover an entry with the Local field and one without.
    rest->Add(node, matrix, true);
    scene->AddPose(bind);
    scene->AddPose(rest);
    for (int form : {0, 1}) {
        WriteAndOpen("poses.zev", form);
        ASSERT_TRUE(Zev6EnterRecord(*read, "Pose", "Pose::bind")) << form;
        EXPECT_EQ(Zev6FieldStrings(*read, "Type"), std::vector<std::string>{"BindPose"});
        EXPECT_EQ(Zev6FieldInt(*read, "Version"), 100);
        EXPECT_EQ(Zev6FieldInt(*read, "NbPoseNodes"), 1);
        ASSERT_TRUE(Zev6EnterField(*read, "PoseNode"));
        EXPECT_EQ(Zev6FieldStrings(*read, "Node"), std::vector<std::string>{"Model::joint"});
        const std::vector<double> values = Zev6FieldDoubles(*read, "Matrix");
        ASSERT_EQ(values.size(), 16u) << form;
        // Row 3 starts at index 3 * 4 = 12 when the matrix is written row by row, so the last four
        // of the sixteen values must be 4, 5, 6, 1.
        EXPECT_EQ((std::vector<double>(values.begin() + 12, values.end())), (std::vector<double>{4, 5, 6, 1}));
        EXPECT_FALSE(Zev6HasField(*read, "Local"));
        // Leaves the PoseNode entry; the next call leaves the pose record itself.
        Zev6LeaveField(*read);
        Zev6LeaveField(*read);

        ASSERT_TRUE(Zev6EnterRecord(*read, "Pose", "Pose::rest")) << form;
        EXPECT_EQ(Zev6FieldStrings(*read, "Type"), std::vector<std::string>{"RestPose"});
        ASSERT_TRUE(Zev6EnterField(*read, "PoseNode"));
        EXPECT_EQ(Zev6FieldInt(*read, "Local"), 1);
        Zev6LeaveField(*read);
        Zev6LeaveField(*read);
        read.reset();
    }
}

TEST_F(Zev6PosesTest, CharacterPoseScenesAreNestedWholeAndTheOptionsComeBack)
{
    ZevCharacterPose* pose = scene->GetCharacterPose(scene->CreateCharacterPose("stance"));
    ZevScene* poseScene = pose->GetPoseScene();
    // Created in the pose's own scene, not in the fixture's, so the nested scene has content to
    // write.
    ZevNode* hips = ZevNode::Create(poseScene, "hips");
    poseScene->GetRootNode()->AddChild(hips);
    // The two options get opposite values, so a write that left both on or both off would be
    // noticed.
    settings->SetBoolProp("Export|AdvOptGrp|Zev|Material", true);
    settings->SetBoolProp("Export|AdvOptGrp|Zev|EMBEDDED", false);
    WriteAndOpen("character-pose.zev");
    // Each default passed here is the opposite of the expected value. An option that was lost, and
    // not given back, would therefore fail as well.
    EXPECT_TRUE(settings->GetBoolProp("Export|AdvOptGrp|Zev|Material", false));
    EXPECT_FALSE(settings->GetBoolProp("Export|AdvOptGrp|Zev|EMBEDDED", true));
    ASSERT_TRUE(Zev6EnterRecord(*read, "Pose", "Pose::stance"));
    ASSERT_TRUE(Zev6EnterField(*read, "PoseScene"));
    // The nested scene's own fields, not the character pose form of ZEV 7.
    EXPECT_FALSE(Zev6HasField(*read, "NbPoseNodes"));
    // The nested scene must have left some fields behind; an empty PoseScene would pass the check
    // above.
    EXPECT_GT(read->FieldGetCount(), 0);
    Zev6LeaveField(*read);
    Zev6LeaveField(*read);
    read.reset();

    // A write after the nested one starts from a clear status.
    ASSERT_EQ(WriteFile(scene, "again.zev"), "");
}

TEST_F(Zev6PosesTest, SelectionsAreWrittenWithTheirMembers)
{
    ZevNode* node = SceneNode("picked");
    ZevSelectionNode* selectionNode = ZevSelectionNode::Create(scene, "sel");
    selectionNode->ConnectSelected(node);
    selectionNode->GetIndices(ZevSelectionNode::eVertexIndices).Add(7);
    ZevSelectionSet* set = ZevSelectionSet::Create(scene, "set");
    set->ConnectMember(selectionNode);
    set->ConnectMember(node);
    WriteAndOpen("selection.zev");
    ASSERT_TRUE(Zev6EnterRecord(*read, "SelectionNode", "SelectionNode::sel"));
    // The record contains a field with the same name as the record, so this lookup has to come
    // after the record was entered.
    EXPECT_EQ(Zev6FieldInt(*read, "SelectionNode"), 100);
    EXPECT_EQ(Zev6FieldStrings(*read, "Node"), std::vector<std::string>{"Model::picked"});
    EXPECT_EQ(Zev6FieldInts(*read, "VertexIndexArray"), std::vector<int>{7});
    Zev6LeaveField(*read);
    // A selection set is filed under the record type Collection, while its name keeps the
    // SelectionSet prefix.
    ASSERT_TRUE(Zev6EnterRecord(*read, "Collection", "SelectionSet::set"));
    // The stated count and the number of Member fields have to agree. Both are 2 here: the
    // selection node and the plain node.
    EXPECT_EQ(Zev6FieldInt(*read, "NbMembers"), 2);
    EXPECT_EQ(read->FieldGetInstanceCount("Member"), 2);
    Zev6LeaveField(*read);
}

TEST_F(Zev6PosesTest, ContainersAreWrittenSavableOrNotWithTemplatesInBinaryFilesOnly)
{
    const std::string templateFile = Path("box.xml");
    std::ofstream(templateFile) << "<template/>";
    ZevContainer* container = ZevContainer::Create(scene, "box");
    container->TemplatePath.Set(ZevString(templateFile.c_str()));
    // The same file is given a second time as a path the template extends, which is why a single
    // container can yield two Content fields.
    container->GetTemplate()->AddExtendsPath(templateFile.c_str());
    // Unlike a node with this flag cleared, the container is still expected in the file.
    container->SetObjectFlags(ZevObject::eZevObjectSavable, false);
    settings->SetBoolProp("Export|AdvOptGrp|Zev|EMBEDDED", true);
    for (int form : {0, 1}) {
        WriteAndOpen("container.zev", form);
        ASSERT_TRUE(Zev6EnterRecord(*read, "Container", "Container::box")) << form;
        EXPECT_EQ(Zev6FieldInt(*read, "Version"), 100);
        // Embedding is switched on for both passes, but only form 1 carries the two template
        // contents; form 0 carries none.
        EXPECT_EQ(read->FieldGetInstanceCount("Content"), form == 1 ? 2 : 0) << form;
        Zev6LeaveField(*read);
        read.reset();
    }
}
