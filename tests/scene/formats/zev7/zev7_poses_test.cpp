// Pose, selection node and selection set records: written and read back,
// and crafted pose entries (short and missing matrices, counts beyond the
// entries present).

#include "tests/scene/formats/zev7/zev7_crafted_file_support.h"

#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_default_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_selection.h"
#include "scene/model/zev_skeleton.h"

namespace {

// The fixture offers two ways into the tests: builders that fill the base's scene with poses and
// selections to be written, and helpers that craft pose records directly, for contents that a
// scene in memory would not produce.
class Zev7PosesTest : public Zev7CraftedFileTest {
protected:
    ZevNode* AddNode(const char* name)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        return node;
    }

    // Fills the cells row by row with rising numbers, so that each cell differs from the others
    // and a shifted or transposed matrix is noticed. Numbered(100) has 106 at row 1, column 2.
    static ZevMatrix Numbered(double start)
    {
        ZevMatrix matrix;
        for (int v = 0; v < 16; ++v)
            matrix.Set(v / 4, v % 4, start + v);
        return matrix;
    }

    // A bind pose of two nodes, a rest pose with a local entry on the root
    // node, a selection node with indices and a selection set.
    void BuildPosesAndSelections()
    {
        ZevNode* arm = AddNode("arm");
        ZevNode* hand = AddNode("hand");
        ZevPose* bind = ZevPose::Create(scene, "bind");
        bind->SetIsBindPose(true);
        bind->Add(arm, Numbered(1));
        bind->Add(hand, Numbered(100));
        ZevPose* rest = ZevPose::Create(scene, "rest");
        rest->SetIsBindPose(false);
        // The root node has no model record of its own, so this entry covers how a reference to it
        // is written. It is also the only local entry, which lets the comparison notice a lost
        // flag.
        rest->Add(scene->GetRootNode(), Numbered(-8), true);
        rest->Add(hand, Numbered(7), false);

        ZevSelectionNode* selection = ZevSelectionNode::Create(scene, "S");
        selection->ConnectSelected(arm);
        selection->mIsTheNodeInSet = true;
        // The indices are added out of order, 3 before 1, so a writer or reader that sorted them
        // would fail the comparison. A second list with its own value shows whether the lists are
        // mixed up.
        selection->GetIndices(ZevSelectionNode::eVertexIndices).Add(3);
        selection->GetIndices(ZevSelectionNode::eVertexIndices).Add(1);
        selection->GetIndices(ZevSelectionNode::ePolygonIndices).Add(9);
        ZevSelectionSet* set = ZevSelectionSet::Create(scene, "set");
        // The set holds a selection node and a model, as members are written with their class in
        // front of the name.
        set->ConnectMember(selection);
        set->ConnectMember(hand);
    }

    // A bind pose record whose block the body fills after its properties.
    std::string CraftPose(const char* name, const std::function<void(ZevStreamFieldFile&)>& entries)
    {
        // The models get the ids 10 and 11, which the pose entries refer to. They are declared
        // along with the poses so that both kinds of record can be read.
        return CraftObjects(name, {"Model", "Pose"}, [&](ZevStreamFieldFile& file) {
            RecordWith(file, "Model", 10, "Model::arm", "Null", [] {});
            RecordWith(file, "Model", 11, "Model::hand", "Null", [] {});
            RecordWith(file, "Pose", 20, "Pose::bind", "BindPose", [&] { entries(file); });
        });
    }

    // A null matrix leaves the field out, while an empty vector writes the field without values.
    // The reader treats the two differently, so they must stay apart here. The Local field is
    // written only when asked for.
    static void PoseNode(ZevStreamFieldFile& file, int64_t node, const std::vector<double>* matrix, bool local = false)
    {
        Block(file, "PoseNode", [&] {
            file.FieldWriteNamedInt64("Node", node);
            if (matrix)
                Doubles(file, "Matrix", *matrix);
            if (local)
                file.FieldWriteNamedInt("Local", 1);
        });
    }

    static ZevPose* FindPose(ZevScene* read)
    {
        // Returns the first pose connected to the root property. The count is asked for first, so
        // a scene without poses gives null.
        const ZevCriteria poses = ZevCriteria::ObjectType(ZevPose::ClassId);
        return read->GetRootProperty().GetSrcObjectCount(poses) > 0
                   ? ZevPose::Cast(read->GetRootProperty().GetSrcObject(poses, 0))
                   : nullptr;
    }
};

TEST_F(Zev7PosesTest, PosesAndSelectionsRoundTrip)
{
    BuildPosesAndSelections();
    // Form 0 is the ASCII one. The form is part of the file name, so that each pass reads the file
    // it has just written.
    for (int form : {0, 1}) {
        const std::string path = (scratch / ("poses" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, "ZEV201900", form), "");
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        // The differences are joined into one string and compared with an empty one, so a failure
        // prints what differs.
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "") << "form " << form;
        read->Destroy();
    }
}

TEST_F(Zev7PosesTest, RootEntriesAndMembersAreWrittenByIdAndName)
{
    BuildPosesAndSelections();
    // The name carries a namespace, which the member line is expected to drop: the search below
    // looks for "Model::N".
    ZevNode* named = AddNode("ns::N");
    ZevSelectionSet* set = ZevSelectionSet::Cast(FindIn(scene, "set"));
    set->ConnectMember(named);
    const std::string path = (scratch / "names.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201900", 0), "");
    const std::string text = test_support::ReadFileBytes(path);
    const size_t rest = text.find("\"Pose::rest\"");
    ASSERT_NE(rest, std::string::npos);
    // The root node has no id of its own in the file and is written as 0. The search starts at the
    // rest pose so that earlier entries cannot match.
    EXPECT_NE(text.find("Node: 0", rest), std::string::npos);
    // The three members are the selection node and the hand from the builder and the node added
    // here.
    EXPECT_NE(text.find("NbMembers: 3"), std::string::npos);
    const size_t selectionMember = text.find("Member: \"SelectionNode::S\"");
    const size_t nodeMember = text.find("Member: \"Model::N\"");
    ASSERT_NE(selectionMember, std::string::npos) << text;
    ASSERT_NE(nodeMember, std::string::npos);
    // Members keep the order in which they were connected. The selection node went in first and
    // the namespaced node last.
    EXPECT_LT(selectionMember, nodeMember);
    EXPECT_NE(text.find("Member: \"Model::hand\""), std::string::npos);
}

TEST_F(Zev7PosesTest, MatricesAreFilledWithZerosOrStayIdentity)
{
    const std::vector<double> twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<double> none;
    const std::string path = CraftPose("matrices.zev", [&](ZevStreamFieldFile& file) {
        // The three entries stand for three cases: a matrix of twelve values, a Matrix field that
        // is present but empty, and no such field at all.
        file.FieldWriteNamedInt("NbPoseNodes", 3);
        PoseNode(file, 10, &twelve, true);
        PoseNode(file, 11, &none);
        PoseNode(file, 0, nullptr);
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevPose* pose = FindPose(read);
    ASSERT_NE(pose, nullptr);
    ASSERT_EQ(pose->GetCount(), 3);
    EXPECT_STREQ(pose->GetNode(0)->GetName(), "arm");
    // The twelfth value lands at row 2, column 3. The last row was not in the file and reads as 0,
    // even at (3, 3) where an identity matrix has 1, so a short matrix is filled up with zeros.
    EXPECT_EQ(pose->GetMatrix(0).Get(2, 3), 12.0);
    EXPECT_EQ(pose->GetMatrix(0).Get(3, 0), 0.0);
    EXPECT_EQ(pose->GetMatrix(0).Get(3, 3), 0.0);
    // A bind pose takes no local entries.
    EXPECT_FALSE(pose->IsLocalMatrix(0));
    // An empty field still counts as a matrix, so all sixteen cells are zeros here and nothing of
    // the identity is left.
    for (int v = 0; v < 16; ++v)
        EXPECT_EQ(pose->GetMatrix(1).Get(v / 4, v % 4), 0.0) << v;
    // Id 0 resolves to the root node of the scene that was read. With no Matrix field the entry
    // keeps the identity, 1 on the diagonal and 0 beside it.
    EXPECT_EQ(pose->GetNode(2), read->GetRootNode());
    EXPECT_EQ(pose->GetMatrix(2).Get(1, 1), 1.0);
    EXPECT_EQ(pose->GetMatrix(2).Get(1, 0), 0.0);
    read->Destroy();
}

TEST_F(Zev7PosesTest, CountsBeyondTheEntriesAndUnknownIdsAddNothing)
{
    const std::string path = CraftPose("short.zev", [&](ZevStreamFieldFile& file) {
        // Three entries are announced and two follow, with an unrelated field where the third
        // would be. The pose must end up with the entries that are there and no empty third one.
        file.FieldWriteNamedInt("NbPoseNodes", 3);
        PoseNode(file, 10, nullptr);
        PoseNode(file, 11, nullptr);
        file.FieldWriteNamedInt("Unrelated", 1);
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ASSERT_NE(FindPose(read), nullptr);
    EXPECT_EQ(FindPose(read)->GetCount(), 2);
    read->Destroy();

    const std::string unknown = CraftPose("unknown.zev", [&](ZevStreamFieldFile& file) {
        file.FieldWriteNamedInt("NbPoseNodes", 3);
        // Neither 77 nor -1 is the id of a record in this file. Both entries are dropped without a
        // gap, so the entry for id 11 moves up to index 0.
        PoseNode(file, 77, nullptr);
        PoseNode(file, -1, nullptr);
        PoseNode(file, 11, nullptr);
    });
    read = ReadScene(unknown);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ASSERT_NE(FindPose(read), nullptr);
    ASSERT_EQ(FindPose(read)->GetCount(), 1);
    EXPECT_STREQ(FindPose(read)->GetNode(0)->GetName(), "hand");
    read->Destroy();
}

// A character pose whose scene holds hips > spine > (arm, arm) and whose
// character links hips and spine by template name.
ZevCharacterPose* Zev7BuildCharacterPose(ZevScene* scene)
{
    // Creating a character pose returns an index, which is then used to fetch the pose. It comes
    // with a scene of its own, and the nodes below must be created in that scene and not in the
    // one passed in.
    ZevCharacterPose* pose = scene->GetCharacterPose(scene->CreateCharacterPose("Pose"));
    ZevScene* poseScene = pose->GetPoseScene();
    ZevNode* hips = ZevNode::Create(poseScene, "hips");
    poseScene->GetRootNode()->AddChild(hips);
    hips->LclTranslation.Set(ZevDouble3(0, 90, 0));
    ZevNode* spine = ZevNode::Create(poseScene, "spine");
    hips->AddChild(spine);
    spine->LclRotation.Set(ZevDouble3(5, 0, 0));
    spine->LclScaling.Set(ZevDouble3(1, 2, 1));
    // Both arms have the same name on purpose, and only the offsets 1 and -1 tell them apart. A
    // reader that merged nodes by name, or changed their order, would not get this tree back.
    for (double offset : {1.0, -1.0}) {
        ZevNode* arm = ZevNode::Create(poseScene, "arm");
        spine->AddChild(arm);
        arm->LclTranslation.Set(ZevDouble3(offset, 0, 0));
    }
    // One link variable serves both calls. The second call replaces only the node and the template
    // name, so the offset of (0, 1, 0) set for the hips is passed along again for the spine.
    ZevCharacterLink link;
    link.node = hips;
    link.templateName = "hips";
    link.offsetT = ZevVector4(0, 1, 0);
    pose->GetCharacter()->SetCharacterLink(0, link, true);
    link.node = spine;
    link.templateName = "spine";
    pose->GetCharacter()->SetCharacterLink(9, link, true);
    return pose;
}

TEST_F(Zev7PosesTest, CharacterPosesRoundTripFromVersion7300)
{
    Zev7BuildCharacterPose(scene);
    // The two versions are the lower end of the range under test and a later one. Each pass reads
    // its own file and compares the result with the same scene.
    for (const char* version : {"ZEV201300", "ZEV201900"}) {
        const std::string path = (scratch / (std::string(version) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, version), "") << version;
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "") << version;
        ASSERT_EQ(read->GetCharacterPoseCount(), 1);
        ZevScene* poseScene = read->GetCharacterPose(0)->GetPoseScene();
        // The path goes from the root to the hips and on to the spine. The values are checked
        // directly as well, and child 1 is the second arm, whose offset is -1.
        ZevNode* spine = poseScene->GetRootNode()->GetChild(0)->GetChild(0);
        EXPECT_EQ(spine->LclScaling.Get()[1], 2.0);
        EXPECT_EQ(spine->LclRotation.Get()[0], 5.0);
        EXPECT_EQ(spine->GetChild(1)->LclTranslation.Get()[0], -1.0);
        read->Destroy();
    }
}

TEST_F(Zev7PosesTest, PoseNodeParentsAreTheLatestOfTheirNameOrNone)
{
    const std::string path = CraftObjects("parents.zev", {"Pose"}, [&](ZevStreamFieldFile& file) {
        RecordWith(file, "Pose", 20, "Pose::pose", "CharacterPose", [&] {
            Block(file, "PoseScene", [&] {
                // Six nodes are announced and five are written, so the count is also larger than
                // what follows.
                file.FieldWriteNamedInt("NbPoseNodes", 6);
                // Each row is a node name and the name of its parent. The second "a" sits under
                // the first, and "b" must go to the later of the two. "lost" names a parent that
                // does not exist, and "c" has "lost" as its parent.
                const char* const nodes[][2] = {
                    {"a", "RootNode"}, {"a", "a"}, {"b", "a"}, {"lost", "nobody"}, {"c", "lost"}};
                for (const auto& node : nodes) {
                    Block(file, "PoseNode", [&] {
                        file.FieldWriteNamedString("Node", node[0]);
                        file.FieldWriteNamedString("Parent", node[1]);
                    });
                }
            });
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ASSERT_EQ(read->GetCharacterPoseCount(), 1);
    ZevNode* root = read->GetCharacterPose(0)->GetRootNode();
    // One child at each level proves the choice: root > a > a > b. Had "b" been put under the
    // first "a", that node would have two children. The unplaced "lost" must not show up under the
    // root either.
    ASSERT_EQ(root->GetChildCount(), 1);
    ZevNode* first = root->GetChild(0);
    ASSERT_EQ(first->GetChildCount(), 1);
    ZevNode* second = first->GetChild(0);
    ASSERT_EQ(second->GetChildCount(), 1);
    EXPECT_STREQ(second->GetChild(0)->GetName(), "b");
    // "lost" has no parent; its child still finds it.
    ZevScene* poseScene = read->GetCharacterPose(0)->GetPoseScene();
    ZevNode* lost = nullptr;
    // A node without a parent cannot be reached from the root, so it is looked for in the scene's
    // list of nodes.
    for (int i = 0; i < poseScene->GetNodeCount(); ++i) {
        if (std::string(poseScene->GetNode(i)->GetName()) == "lost")
            lost = poseScene->GetNode(i);
    }
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->GetParent(), nullptr);
    ASSERT_EQ(lost->GetChildCount(), 1);
    read->Destroy();
}

TEST_F(Zev7PosesTest, CharacterPosesWithoutAPoseSceneAreDropped)
{
    const std::string path = CraftObjects("noscene.zev", {"Pose"}, [&](ZevStreamFieldFile& file) {
        RecordWith(file, "Pose", 20, "Pose::empty", "CharacterPose", [] {});
    });
    // The read as a whole succeeds; just the character pose without a PoseScene block is left out
    // of the scene.
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_EQ(read->GetCharacterPoseCount(), 0);
    read->Destroy();
}

// The same pose with a skeleton on every node and names of their own, as
// the nested scene of older files keeps them (nodes found by name, each
// with an attribute).
ZevCharacterPose* Zev7BuildNestableCharacterPose(ZevScene* scene)
{
    ZevCharacterPose* pose = Zev7BuildCharacterPose(scene);
    ZevScene* poseScene = pose->GetPoseScene();
    // The older layout finds nodes by name, so the second of the two arms needs a name of its own.
    // Its place is known from the builder: hips, spine, then child 1.
    poseScene->GetRootNode()->GetChild(0)->GetChild(0)->GetChild(1)->SetName("otherArm");
    for (int i = 0; i < poseScene->GetNodeCount(); ++i) {
        ZevNode* node = poseScene->GetNode(i);
        // The scene's node list includes the root node, which must not get a skeleton. The node
        // directly below it, the hips, becomes the skeleton root and the deeper ones become limb
        // nodes.
        if (node == poseScene->GetRootNode())
            continue;
        ZevSkeleton* skeleton = ZevSkeleton::Create(poseScene, node->GetName());
        skeleton->SetSkeletonType(node->GetParent() == poseScene->GetRootNode() ? ZevSkeleton::eRoot
                                                                                : ZevSkeleton::eLimbNode);
        node->SetNodeAttribute(skeleton);
    }
    return pose;
}

// The import options that the tests switch on beforehand and expect to find on again after a
// nested read.
const char* const kZev7PoseImportOptions[] = {
    "Import|AdvOptGrp|FileFormat|Zev|Model",     "Import|AdvOptGrp|FileFormat|Zev|Material",
    "Import|AdvOptGrp|FileFormat|Zev|Texture",   "Import|AdvOptGrp|FileFormat|Zev|Shape",
    "Import|AdvOptGrp|FileFormat|Zev|Gobo",      "Import|AdvOptGrp|FileFormat|Zev|Pivot",
    "Import|AdvOptGrp|FileFormat|Zev|Animation", "Import|AdvOptGrp|FileFormat|Zev|Global_Settings"};

// The export counterpart has one option more, EMBEDDED, and its paths have no FileFormat part.
const char* const kZev7PoseExportOptions[] = {
    "Export|AdvOptGrp|Zev|Model",     "Export|AdvOptGrp|Zev|Material",        "Export|AdvOptGrp|Zev|Texture",
    "Export|AdvOptGrp|Zev|Shape",     "Export|AdvOptGrp|Zev|Gobo",            "Export|AdvOptGrp|Zev|Pivot",
    "Export|AdvOptGrp|Zev|Animation", "Export|AdvOptGrp|Zev|Global_Settings", "Export|AdvOptGrp|Zev|EMBEDDED"};

// Adds what the nested scenes of older versions need: settings with known options, a check that
// they are all on, and a file of version 7200 around a hand-written nested scene. It keeps the
// settings it creates and destroys them itself.
class Zev7NestedPoseTest : public Zev7PosesTest {
protected:
    void TearDown() override
    {
        // The settings were created with the manager of the base fixture, so they are destroyed
        // before the base tears down.
        for (ZevIOSettings* settings : made)
            settings->Destroy();
        Zev7PosesTest::TearDown();
    }

    // Settings with the ZEV options declared and the given ones all on.
    template <int Count>
    ZevIOSettings* SettingsWithAllOn(bool import, const char* const (&names)[Count])
    {
        // The options are declared before they are set, and the check afterwards confirms that
        // each one really took the value. Without it, a misspelled path would look like an option
        // that a nested read or write had left off.
        ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
        ZevAddCommonIOSettings(*settings, import);
        if (import)
            ZevDeclareZevImportOptions(*settings);
        else
            ZevDeclareZevExportOptions(*settings);
        for (const char* name : names)
            settings->SetBoolProp(name, true);
        EXPECT_EQ(OptionsOff(settings, names), "");
        // Recorded here so that TearDown destroys it; callers must not destroy the settings
        // themselves.
        made.push_back(settings);
        return settings;
    }

    template <int Count>
    static std::string OptionsOff(ZevIOSettings* settings, const char* const (&names)[Count])
    {
        // Collects the names of the options that are off, so an empty result means that all are on
        // and a failed check prints the ones that are not. An option that was never declared falls
        // back to false and is listed too.
        std::string off;
        for (const char* name : names)
            off += settings->GetBoolProp(name, false) ? "" : std::string(name) + " ";
        return off;
    }

    // A 7.2 file holding one character pose whose nested scene the body
    // writes in the older layout.
    std::string CraftNestedPose(const char* name, const std::function<void(ZevStreamFieldFile&)>& nested)
    {
        // The last argument sets the file version to 7200. That is below 7300, so the pose scene
        // is read in the older nested layout.
        return Craft(
            name,
            [&](ZevStreamFieldFile& file) {
                Documents(file);
                Definitions(file, {"Pose"});
                Block(file, "Objects", [&] {
                    RecordWith(file, "Pose", 20, "Pose::stance", "CharacterPose",
                               [&] { Block(file, "PoseScene", [&] { nested(file); }); });
                });
            },
            false, nullptr, 7200);
    }

    std::vector<ZevIOSettings*> made;
};

TEST_F(Zev7NestedPoseTest, CharacterPosesRoundTripBefore7300AsNestedScenes)
{
    // The plain builder would not do here, as it gives two nodes the same name and none of them an
    // attribute.
    Zev7BuildNestableCharacterPose(scene);
    for (const char* version : {"ZEV201100", "ZEV201200"}) {
        for (int form : {0, 1}) {
            // Four combinations of version and form run through the same checks, so the trace
            // tells which one failed.
            SCOPED_TRACE(std::string(version) + " form " + std::to_string(form));
            const std::string path = (scratch / (std::string(version) + std::to_string(form) + ".zev")).string();
            ASSERT_EQ(WriteScene(scene, path, version, form), "");
            ZevScene* read = ReadScene(path);
            ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
            EXPECT_FALSE(lastStatus.IsError()) << lastStatus.GetErrorText();
            EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "");
            ASSERT_EQ(read->GetCharacterPoseCount(), 1);
            ZevNode* spine = read->GetCharacterPose(0)->GetRootNode()->GetChild(0)->GetChild(0);
            EXPECT_EQ(spine->LclScaling.Get()[1], 2.0);
            EXPECT_EQ(spine->GetChild(1)->LclTranslation.Get()[0], -1.0);
            read->Destroy();
        }
    }
}

TEST_F(Zev7NestedPoseTest, NestedWritesLeaveContentOptionsOffAndGiveThemBack)
{
    Zev7BuildNestableCharacterPose(scene);
    // With all options on from the start, content missing from the nested scene can only have been
    // switched off by the nested write itself.
    ZevIOSettings* settings = SettingsWithAllOn(false, kZev7PoseExportOptions);
    const std::string path = (scratch / "options.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201200", 0, settings), "");
    // The same settings object served both the outer and the nested write, so each option must be
    // on again once writing is done.
    EXPECT_EQ(OptionsOff(settings, kZev7PoseExportOptions), "");
    const std::string text = test_support::ReadFileBytes(path);
    // Searching from the nested scene onward keeps the ambient settings of the outer scene from
    // matching.
    const size_t nested = text.find("PoseScene:");
    ASSERT_NE(nested, std::string::npos);
    // Shows that the nested scene was written with its nodes, so the missing ambient settings
    // below are not just the result of an empty block.
    EXPECT_NE(text.find("Model::hips", nested), std::string::npos);
    // Global settings were off for the nested scene.
    EXPECT_EQ(text.find("AmbientRenderSettings", nested), std::string::npos);
}

TEST_F(Zev7NestedPoseTest, NestedReadsLeaveContentOptionsOffAndGiveThemBack)
{
    const std::string path = CraftNestedPose("ambient.zev", [](ZevStreamFieldFile& file) {
        // The nested scene carries ambient settings that the reader is expected to pass over,
        // although the caller's option for global settings is on.
        Block(file, "Model", [&] {});
        Block(file, "AmbientRenderSettings", [&] {
            const double color[4] = {0.5, 0.25, 0.125, 1.0};
            file.FieldWriteNamedDouble4("AmbientLightColor", color);
        });
    });
    ZevIOSettings* settings = SettingsWithAllOn(true, kZev7PoseImportOptions);
    ZevScene* read = ReadScene(path, "read", settings);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_EQ(OptionsOff(settings, kZev7PoseImportOptions), "");
    ASSERT_EQ(read->GetCharacterPoseCount(), 1);
    ZevScene* poseScene = read->GetCharacterPose(0)->GetPoseScene();
    // Red must not be the 0.5 from the file. Any other value will do, as the test does not depend
    // on the default colour.
    EXPECT_NE(poseScene->GetGlobalSettings()->GetAmbientColor()[0], 0.5);
    read->Destroy();
}

TEST_F(Zev7NestedPoseTest, FailedNestedReadDropsThePoseAndGivesTheOptionsBack)
{
    const std::string path = CraftNestedPose("broken.zev", [](ZevStreamFieldFile& file) {
        file.FieldWriteBegin("Model");
        file.FieldWriteString("Model::bad");
        file.FieldWriteBlockBegin();
        const double origin[3] = {0, 0, 0};
        // The mesh has a single vertex, yet the polygon below uses index 7. This makes the nested
        // read fail after it has already started on a model.
        file.FieldWriteNamedDouble3("Vertices", origin);
        file.FieldWriteBegin("PolygonVertexIndex");
        for (int index : {0, 7, -3})
            file.FieldWriteInt(index);
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    });
    ZevIOSettings* settings = SettingsWithAllOn(true, kZev7PoseImportOptions);
    ZevScene* read = ReadScene(path, "read", settings);
    // A failed nested read does not fail the outer one: the scene is still returned, without the
    // pose, and the status text names the pose that was lost.
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_EQ(read->GetCharacterPoseCount(), 0);
    EXPECT_NE(std::string(lastStatus.GetErrorText()).find("Character pose stance not read"), std::string::npos)
        << lastStatus.GetErrorText();
    // The options must be given back on the failure path too, or the rest of the outer read would
    // go on with them off.
    EXPECT_EQ(OptionsOff(settings, kZev7PoseImportOptions), "");
    read->Destroy();
}

// Character poses nested in the pose scene, each level one deeper: the
// older reader's depth bound ends the descent, and the pose is dropped.
TEST_F(Zev7NestedPoseTest, PoseScenesNestedWithoutEndStopAtTheDepthBound)
{
    // The function calls itself, so it is held in a std::function and captured by reference; it
    // has to stay alive while the file is crafted. Each call writes one level and passes on a
    // depth one lower, and at 0 it writes nothing.
    const std::function<void(ZevStreamFieldFile&, int)> nest = [&](ZevStreamFieldFile& file, int depth) {
        if (depth == 0)
            return;
        Block(file, "SceneGenericPersistence", [&] {
            file.FieldWriteBegin("Pose");
            file.FieldWriteString("Pose::inner");
            file.FieldWriteBlockBegin();
            // Here the kind of pose is given by a Type field inside the block, and it makes the
            // reader open the PoseScene below as another nested scene.
            file.FieldWriteNamedString("Type", "CharacterPose");
            Block(file, "PoseScene", [&] { nest(file, depth - 1); });
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        });
    };
    // Twelve levels are enough to go past the reader's bound. Each one is a pose inside the pose
    // scene of the level before, and the innermost pose scene is empty.
    const std::string path = CraftNestedPose("deep.zev", [&](ZevStreamFieldFile& file) { nest(file, 12); });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    // The error at the bound travels all the way up, so the outermost pose, "stance", is dropped
    // as well and not just the deepest ones. The status text must hold both the cause and the name
    // of that pose.
    EXPECT_EQ(read->GetCharacterPoseCount(), 0);
    EXPECT_NE(std::string(lastStatus.GetErrorText()).find("nested too deeply"), std::string::npos)
        << lastStatus.GetErrorText();
    EXPECT_NE(std::string(lastStatus.GetErrorText()).find("Character pose stance not read"), std::string::npos)
        << lastStatus.GetErrorText();
    read->Destroy();
}

} // namespace
