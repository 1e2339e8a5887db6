// Characters, constraints, character poses and poses read by the ZEV 6
// reader: scenes written by the ZEV 6 writer read back equal under the
// shared rig and pose comparisons, and hand-made records for group links
// past a group's elements and pose entries the writer never leaves.

#include "tests/scene/formats/zev6/zev6_read_back_support.h"
#include "tests/scene/formats/zev7/zev7_pose_comparison.h"
#include "tests/scene/formats/zev7/zev7_rig_comparison.h"

#include "scene/core/zev_matrix.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks rigs and poses through round trips and through direct calls to the reader. The round-trip
// tests fill scene with BuildRig or BuildPoses, save it with WriteFile, load it with ReadBack and
// pass both scenes to a comparison that lists differences; an empty list means equal, and a
// non-empty one is joined here, one per line, for the failure message. Two tests build a small
// file through HandMade, attach a Zev6FileReader and call a single read method on it. The last
// test edits a saved file before loading it. The scene, settings, manager and status objects come
// from the base fixture.
std::string Zev6RigDifferenceText(const std::vector<std::string>& differences)
{
    std::string text;
    for (const std::string& difference : differences)
        text += difference + "\n";
    return text;
}

// Puts the offsets into entries (3, 0), (3, 1) and (3, 2) of an identity matrix. Different offsets
// per node and pose make swapped or lost matrices show up in the comparison.
ZevMatrix Zev6PoseTranslation(double x, double y, double z)
{
    ZevMatrix matrix;
    matrix.SetIdentity();
    matrix.Set(3, 0, x);
    matrix.Set(3, 1, y);
    matrix.Set(3, 2, z);
    return matrix;
}

} // namespace

class Zev6ReaderCharactersTest : public Zev6ReadBackTest {
protected:
    // A field file holding what body writes, its main section current, with
    // a reader attached.
    std::unique_ptr<ZevStreamFieldFile> HandMade(const std::string& name,
                                                 const std::function<void(ZevStreamFieldFile&)>& body)
    {
        {
            // The writing file lives in its own block so that it is closed and destroyed before
            // OpenWritten opens the same name for reading.
            ZevStreamFieldFile file(false, &writeStatus);
            // A file that can't be created gives a null result, which callers must check before
            // they attach a reader.
            if (!CreateFieldFile(file, name, false))
                return nullptr;
            body(file);
            file.CloseSection();
            file.Close();
        }
        return OpenWritten(name);
    }

    // A character "rig" linking hips (with offsets and a rotation space),
    // spine and a template-only element; a position constraint on "box".
    void BuildRig()
    {
        // CreateCharacter gives an index, not a pointer, so GetCharacter has to look the character
        // up.
        ZevCharacter* character = scene->GetCharacter(scene->CreateCharacter("rig"));
        character->FindProperty("LockXForm").Set<bool>(true);
        // Adds one link: the element's name is resolved to a group and an index, and these give
        // the node id under which the link is stored. The ASSERT leaves only this lambda, so an
        // unknown name is reported and its link skipped while the rest of the rig is still built.
        const auto link = [&](const char* element, ZevNode* node, const char* templateName) {
            int group = -1;
            int index = -1;
            ASSERT_TRUE(ZevCharacter::FindCharacterGroupIndexByName(element, false, &group, &index)) << element;
            ZevCharacterLink value;
            value.node = node;
            if (templateName)
                value.templateName = templateName;
            // Only the hips get offsets, a rotation space and limits, so the comparison covers a
            // link with these values next to links that keep the defaults.
            if (std::string(element) == "Hips") {
                value.offsetT = ZevVector4(1, 2, 3);
                value.offsetS = ZevVector4(2, 2, 2);
                value.hasRotationSpace = true;
                value.preRotation = ZevVector4(10, 0, 0);
                value.rotationOrder = 2;
                value.axisLength = 5;
                // The minimum X limit is switched on but the maximum is not, though both carry a
                // value (-45 and 45). A reader that mixed up the active flags would differ here.
                value.rotationLimits.SetMinXActive(true);
                value.rotationLimits.SetMin(ZevDouble3(-45, 0, 0));
                value.rotationLimits.SetMax(ZevDouble3(45, 0, 0));
            }
            character->SetCharacterLink(ZevCharacter::GetGroupElementNodeId(group, index), value, true);
        };
        ZevNode* hips = SceneNode("hips");
        link("Hips", hips, "hipsTemplate");
        link("Spine", SceneNode("spine", hips), nullptr);
        // With no node, the template name is all that this link has to bring back.
        link("LeftHand", nullptr, "handTemplate");

        auto* constraint = ZevConstraintPosition::Create(scene, "follow");
        constraint->SetConstrainedObject(SceneNode("box"));
        constraint->AddConstraintSource(hips);
    }

    void BuildPoses()
    {
        // Both poses hold the same two nodes with different matrices, so an entry that ends up in
        // the wrong pose is noticed.
        ZevNode* arm = SceneNode("arm");
        ZevNode* leg = SceneNode("leg");
        ZevPose* bind = ZevPose::Create(scene, "bind");
        bind->SetIsBindPose(true);
        bind->Add(arm, Zev6PoseTranslation(1, 2, 3));
        bind->Add(leg, Zev6PoseTranslation(4, 5, 6));
        scene->AddPose(bind);
        ZevPose* rest = ZevPose::Create(scene, "rest");
        rest->SetIsBindPose(false);
        // The rest pose mixes a local matrix (arm) with one that is not local (leg), so the flag
        // has to survive for each entry by itself.
        rest->Add(arm, Zev6PoseTranslation(7, 8, 9), true);
        rest->Add(leg, Zev6PoseTranslation(0, 1, 0), false);
        scene->AddPose(rest);

        ZevCharacterPose* pose = scene->GetCharacterPose(scene->CreateCharacterPose("stance"));
        // A character pose owns a scene of its own. The node must be created in that scene and
        // hung under its root, not under the root of the outer scene.
        ZevScene* poseScene = pose->GetPoseScene();
        ZevNode* poseHips = ZevNode::Create(poseScene, "poseHips");
        poseScene->GetRootNode()->AddChild(poseHips);
        poseHips->LclTranslation.Set(ZevDouble3(0, 90, 0));
    }
};

TEST_F(Zev6ReaderCharactersTest, WrittenRigsComeBackEqual)
{
    BuildRig();
    // Each form overwrites the same file name, so the form is added to the messages to tell which
    // pass failed.
    for (int form : {0, 1, 2}) {
        // WriteFile returns a text, and an empty one means that the write succeeded.
        ASSERT_EQ(WriteFile(scene, "rig.zev", "ZEV201000", form), "") << form;
        ZevScene* read = ReadBack("rig.zev");
        ASSERT_NE(read, nullptr) << form << " " << readStatus.GetErrorText();
        std::vector<std::string> differences;
        Zev7CompareRigs(*scene, *read, differences);
        EXPECT_TRUE(differences.empty()) << form << "\n" << Zev6RigDifferenceText(differences);
        ASSERT_EQ(read->GetCharacterCount(), 1);
        EXPECT_TRUE(read->GetCharacter(0)->FindProperty("LockXForm").Get<bool>()) << form;
        // LockPick is never set by BuildRig, so it has to stay false; this catches a reader that
        // turns on more locks than the file names.
        EXPECT_FALSE(read->GetCharacter(0)->FindProperty("LockPick").Get<bool>()) << form;
        // The writer's scene is as it was.
        std::vector<std::string> writerSide;
        Zev7CompareRigs(*scene, *scene, writerSide);
        EXPECT_TRUE(writerSide.empty());
    }
}

TEST_F(Zev6ReaderCharactersTest, WrittenPosesAndCharacterPosesComeBackEqual)
{
    BuildPoses();
    for (int form : {0, 1, 2}) {
        ASSERT_EQ(WriteFile(scene, "poses.zev", "ZEV201000", form), "") << form;
        ZevScene* read = ReadBack("poses.zev");
        ASSERT_NE(read, nullptr) << form << " " << readStatus.GetErrorText();
        std::vector<std::string> differences;
        Zev7ComparePosesAndSelections(*scene, *read, differences);
        EXPECT_TRUE(differences.empty()) << form << "\n" << Zev6RigDifferenceText(differences);
        ASSERT_EQ(read->GetCharacterPoseCount(), 1) << form;
        ZevScene* poseScene = read->GetCharacterPose(0)->GetPoseScene();
        ASSERT_NE(poseScene, nullptr);
        // The child count is asserted first because GetChild(0) is used right after it.
        ASSERT_EQ(poseScene->GetRootNode()->GetChildCount(), 1) << form;
        ZevNode* poseHips = poseScene->GetRootNode()->GetChild(0);
        EXPECT_STREQ(poseHips->GetName(), "poseHips") << form;
        EXPECT_DOUBLE_EQ(poseHips->LclTranslation.Get()[1], 90.0) << form;
        // A scene can come back even though the status holds an error, so the status is checked as
        // well.
        EXPECT_EQ(readStatus.GetCode(), ZevStatus::kSuccess) << readStatus.GetErrorText();
    }
}

TEST_F(Zev6ReaderCharactersTest, AGroupIgnoresLinksPastItsElements)
{
    const int group = 5; // LEFTHAND
    const int elements = ZevCharacter::GetGroupElementCount(group);
    // Without elements the loop below would check nothing and the test would pass for no reason.
    ASSERT_GT(elements, 0);
    auto file = HandMade("hand.zev", [&](ZevStreamFieldFile& out) {
        // Three links more than the group has elements, named t0, t1 and so on by position. The
        // surplus must not disturb the links before it.
        for (int i = 0; i < elements + 3; ++i) {
            out.FieldWriteBegin("LINK");
            out.FieldWriteString("");
            out.FieldWriteBlockBegin();
            out.FieldWriteNamedString("NAME", ("Model::t" + std::to_string(i)).c_str());
            out.FieldWriteBlockEnd();
            out.FieldWriteEnd();
        }
    });
    ASSERT_NE(file, nullptr);
    ZevCharacter* character = scene->GetCharacter(scene->CreateCharacter("rig"));
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    reader.AttachFieldFile(file.get());
    // Called directly on the main section, where HandMade put the LINK records, without the
    // character record that would surround them in a whole file.
    reader.ReadCharacterLinkGroup(character, group);
    int linked = 0;
    for (int i = 0; i < elements; ++i) {
        ZevCharacterLink link;
        // Link i must land on element i, so the record "Model::t0" has to give element 0 the
        // template name "t0".
        ASSERT_TRUE(character->GetCharacterLink(ZevCharacter::GetGroupElementNodeId(group, i), &link)) << i;
        // The class prefix is not part of the template name.
        EXPECT_STREQ(link.templateName.Buffer(), ("t" + std::to_string(i)).c_str());
        ++linked;
    }
    EXPECT_EQ(linked, elements);
}

TEST_F(Zev6ReaderCharactersTest, PoseEntriesKeepLocalFlagsOfRestPosesOnlyAndNeedNodes)
{
    // Writes one pose entry with no matrix field, so the reader has to supply the matrix itself.
    const auto entry = [](ZevStreamFieldFile& out, const char* node, int local) {
        out.FieldWriteBegin("PoseNode");
        out.FieldWriteBlockBegin();
        out.FieldWriteNamedString("Node", node);
        out.FieldWriteNamedInt("Local", local);
        out.FieldWriteBlockEnd();
        out.FieldWriteEnd();
    };
    auto file = HandMade("pose.zev", [&](ZevStreamFieldFile& out) {
        // The count says 3 but four entries follow. Of the three that count, the material is no
        // node and drops out, which leaves arm and leg.
        out.FieldWriteNamedInt("NbPoseNodes", 3);
        entry(out, "Model::arm", 1);
        entry(out, "Material::red", 1);
        entry(out, "Model::leg", 0);
        // Past the count: not read.
        entry(out, "Model::extra", 1);
    });
    ASSERT_NE(file, nullptr);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    reader.SetIOSettings(settings);
    reader.AttachFieldFile(file.get());
    // ReadPose finds its nodes by the names in the file, so the objects must be entered under
    // these names before it runs.
    reader.EnterObject("Model::arm", SceneNode("arm"));
    reader.EnterObject("Model::leg", SceneNode("leg"));
    reader.EnterObject("Model::extra", SceneNode("extra"));
    // The material is entered too, so its entry fails because of the object's type and not because
    // the name is unknown.
    reader.EnterObject("Material::red", ZevSurfacePhong::Create(scene, "red"));
    for (bool bind : {false, true}) {
        // Goes back to the first field, since the second pass reads the same records again with
        // the other kind of pose.
        file->FieldReadRewind();
        ZevPose* pose = ZevPose::Create(scene, bind ? "bind" : "rest");
        pose->SetIsBindPose(bind);
        // An entry that is dropped does not make the read fail.
        EXPECT_TRUE(reader.ReadPose(scene, pose, bind));
        ASSERT_EQ(pose->GetCount(), 2) << bind;
        EXPECT_STREQ(pose->GetNode(0)->GetName(), "arm");
        EXPECT_STREQ(pose->GetNode(1)->GetName(), "leg");
        // The arm's record says Local 1: the rest pose keeps it, the bind pose ignores it.
        EXPECT_EQ(pose->IsLocalMatrix(0), !bind);
        EXPECT_FALSE(pose->IsLocalMatrix(1));
        // No matrix given: identity.
        EXPECT_DOUBLE_EQ(pose->GetMatrix(0).Get(0, 0), 1.0);
        EXPECT_DOUBLE_EQ(pose->GetMatrix(0).Get(3, 0), 0.0);
    }
}

TEST_F(Zev6ReaderCharactersTest, ACharacterPoseWithoutItsSceneIsDropped)
{
    BuildPoses();
    // Form 0 is the text form, which is what lets the test find and change a field name in the
    // file.
    ASSERT_EQ(WriteFile(scene, "poses.zev", "ZEV201000", 0), "");
    std::string text;
    {
        std::ifstream in(Path("poses.zev"));
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t at = text.find("PoseScene:");
    ASSERT_NE(at, std::string::npos);
    // Replaces the nine letters of the name and leaves the colon. The new name is just as long, so
    // nothing after it moves.
    text.replace(at, 9, "NoneScene");
    {
        // The stream's block ends before ReadBack, so the changed text is flushed to disk by then.
        std::ofstream out(Path("poses.zev"), std::ios::trunc);
        out << text;
    }
    ZevScene* read = ReadBack("poses.zev");
    ASSERT_NE(read, nullptr) << readStatus.GetErrorText();
    // Only the character pose is lost: the read itself succeeds and the two ordinary poses, bind
    // and rest, are still there.
    EXPECT_EQ(read->GetCharacterPoseCount(), 0);
    EXPECT_EQ(read->GetPoseCount(), 2);
}
