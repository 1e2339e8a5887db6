// Constraint, character and control-set plug records: a rig written and
// read back, and crafted character content (named and positional links,
// rotation limits, locks, old parent-child offsets).

#include "tests/scene/formats/zev7/zev7_crafted_file_support.h"

#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_default_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_control_set_plug.h"

namespace {

// Checks how constraints, characters and control-set plugs survive a write and a read, and how the
// reader treats content no plain round trip produces. The tests take two routes: some build one
// rig in the fixture's scene, write it to the scratch folder and read it back, while others write
// records field by field and read the file that results. Either way the result lands in a second
// scene, which the test inspects and then destroys. Reading must be asserted before the scene is
// used, because the helpers hand back null on failure and the reason is kept in the fixture's
// status.
class Zev7ConstraintsTest : public Zev7CraftedFileTest {
protected:
    ZevNode* AddNode(const char* name)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        return node;
    }

    // A character with node links, a template-only link, a rotation space
    // and both locks on; a control-set plug; one constraint of each kind.
    void BuildRig()
    {
        ZevNode* hips = AddNode("hips");
        ZevNode* spine = AddNode("spine");
        ZevNode* target = AddNode("target");
        ZevNode* driver = AddNode("driver");
        ZevNode* pole = AddNode("pole");

        // Creation returns an index, which has to be turned into a pointer before links can be
        // set.
        ZevCharacter* rig = scene->GetCharacter(scene->CreateCharacter("Rig"));
        ZevCharacterLink link;
        link.node = hips;
        link.offsetT = ZevVector4(1, 2, 3);
        // A scale other than 1 matters here: 1 is what a link without scale fields gets on
        // reading, so a lost value would go unnoticed.
        link.offsetS = ZevVector4(2, 2, 2);
        rig->SetCharacterLink(0, link, true);
        ZevCharacterLink spineLink;
        spineLink.node = spine;
        spineLink.parentROffset = ZevVector4(0, 90, 0);
        spineLink.hasRotationSpace = true;
        spineLink.preRotation = ZevVector4(10, 20, 30);
        spineLink.postRotation = ZevVector4(-5, 0, 5);
        spineLink.rotationOrder = 3;
        spineLink.axisLength = 4.5;
        // One minimum and one maximum flag on different axes, with limits that differ in sign, so
        // that swapped axes or swapped ends show up as a difference.
        spineLink.rotationLimits.SetMinXActive(true);
        spineLink.rotationLimits.SetMaxZActive(true);
        spineLink.rotationLimits.SetMin(ZevDouble3(-10, -20, -30));
        spineLink.rotationLimits.SetMax(ZevDouble3(10, 20, 30));
        rig->SetCharacterLink(10, spineLink, true);
        ZevCharacterLink reference;
        // This link has a template name and no node, so it covers the case where nothing but the
        // name identifies the target.
        reference.templateName = "RefTemplate";
        reference.offsetR = ZevVector4(0, 0, 45);
        rig->SetCharacterLink(ZevCharacter::kReferenceNodeId, reference, true);
        rig->FindProperty("LockXForm").Set<bool>(true);
        rig->FindProperty("LockPick").Set<bool>(true);

        ZevControlSetPlug* plug = scene->GetControlSetPlug(scene->CreateControlSetPlug("Plug"));
        plug->UseAxis.Set(true);

        ZevConstraintPosition* position = ZevConstraintPosition::Create(scene, "position");
        position->SetConstrainedObject(target);
        // The only source given an explicit weight; the other constraints rely on the default one.
        position->AddConstraintSource(driver, 40.0);
        ZevConstraintRotation* rotation = ZevConstraintRotation::Create(scene, "rotation");
        rotation->SetConstrainedObject(target);
        rotation->AddConstraintSource(driver);
        ZevConstraintScale* scale = ZevConstraintScale::Create(scene, "scale");
        scale->SetConstrainedObject(target);
        scale->AddConstraintSource(driver);
        ZevConstraintParent* parent = ZevConstraintParent::Create(scene, "parent");
        parent->SetConstrainedObject(target);
        parent->AddConstraintSource(driver);
        // Offsets belong to a source, not to the constraint as a whole, which is why both calls
        // name the driver again.
        parent->SetTranslationOffset(driver, ZevVector4(1, 0, 0));
        parent->SetRotationOffset(driver, ZevVector4(0, 30, 0));
        ZevConstraintSingleChainIK* ik = ZevConstraintSingleChainIK::Create(scene, "ik");
        // This kind is described by two joints and an effector instead of a constrained object,
        // and its source is the pole node.
        ik->SetFirstJointObject(hips);
        ik->SetEndJointObject(spine);
        ik->SetEffectorObject(target);
        ik->AddConstraintSource(pole);
        ik->Twist.Set(12.0);
        ZevConstraintAim* aim = ZevConstraintAim::Create(scene, "aim");
        aim->SetConstrainedObject(target);
        aim->AddConstraintSource(driver);
        aim->SetWorldUpObject(pole);
        // Left without objects or sources, to cover a constraint that consists of its record
        // alone.
        ZevConstraintCustom::Create(scene, "custom");
    }

    // A character record whose content the body writes after its header.
    std::string CraftCharacter(const char* name, const std::function<void(ZevStreamFieldFile&)>& content)
    {
        // Both callbacks capture by reference, so they must run before this function returns. The
        // content comes after the type and version fields, which lets each test add only the
        // blocks it is about.
        return CraftObjects(name, {"Constraint"}, [&](ZevStreamFieldFile& file) {
            RecordWith(file, "Constraint", 20, "Constraint::Rig", "Character", [&] {
                file.FieldWriteNamedString("Type", "Character");
                file.FieldWriteNamedInt("Version", 500);
                content(file);
            });
        });
    }

    // Gives null for a scene without characters, so that a test can stop at an assertion instead
    // of asking for index 0 of an empty list.
    static ZevCharacter* FindCharacter(ZevScene* read)
    {
        return read->GetCharacterCount() > 0 ? read->GetCharacter(0) : nullptr;
    }

    // The result of the lookup is dropped, so a missing link cannot be told from one with default
    // values. Tests that need to know whether a link exists call GetCharacterLink with a null
    // pointer and look at what it returns.
    static ZevCharacterLink LinkOf(const ZevCharacter& character, int nodeId)
    {
        ZevCharacterLink link;
        character.GetCharacterLink(nodeId, &link);
        return link;
    }

    // A "LINK" field with the value and a template name in its block.
    static void Link(ZevStreamFieldFile& file, const char* value, const char* templateName)
    {
        // The value decides which slot the link goes to: empty means by position, anything else is
        // looked up as a name. The template name acts as a marker that shows afterwards where the
        // link ended up.
        file.FieldWriteBegin("LINK");
        file.FieldWriteString(value);
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("NAME", templateName);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
};

TEST_F(Zev7ConstraintsTest, RigRoundTripsInBinaryAndAscii)
{
    BuildRig();
    // The scene is built once and written in both forms, each to its own file, so both results are
    // compared with the same source.
    for (int form : {0, 1}) {
        const std::string path = (scratch / ("rig" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, "ZEV201900", form), "");
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        // The comparison yields a list of differences; joined to an empty string, it means the
        // scenes match.
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "") << "form " << form;
        ZevCharacter* character = FindCharacter(read);
        ASSERT_NE(character, nullptr);
        // The locks are also read directly, so this part does not depend on what the comparison
        // covers.
        EXPECT_TRUE(character->FindProperty("LockXForm").Get<bool>());
        EXPECT_TRUE(character->FindProperty("LockPick").Get<bool>());
        read->Destroy();
    }
}

// Tests the comparison itself: the round-trip test proves something only if a missing link is
// really reported.
TEST_F(Zev7ConstraintsTest, ComparisonNoticesALostLink)
{
    BuildRig();
    const std::string path = (scratch / "rig.zev").string();
    ASSERT_EQ(WriteScene(scene, path), "");
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevCharacterLink empty;
    // Overwriting the spine's slot with an empty link stands for a link lost in reading. Only the
    // read scene is changed, so the two scenes differ at id 10.
    FindCharacter(read)->SetCharacterLink(10, empty, true);
    EXPECT_NE(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)).find("link 10"), std::string::npos);
    read->Destroy();
}

TEST_F(Zev7ConstraintsTest, OptionsLeaveCharactersOrOtherConstraintsOut)
{
    BuildRig();
    struct OptionCase {
        const char* option;
        int constraints;
        int plugs;
    };
    // The rig holds seven constraints plus the character, which counts as a constraint too.
    // Without characters 7 remain and the plug goes as well; without the other constraints only
    // the character is left, giving 1, and the plug stays.
    for (const OptionCase& c : {OptionCase{"Export|AdvOptGrp|Zev|Character", 7, 0},
                                OptionCase{"Export|AdvOptGrp|Zev|Constraint", 1, 1}}) {
        ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
        ZevAddCommonIOSettings(*settings, false);
        ZevDeclareZevExportOptions(*settings);
        settings->SetBoolProp(c.option, false);
        // Asking with true as the fallback means that false can only come from the stored option.
        // A path that was never declared would stop the test here instead of letting it run with
        // the option still on.
        ASSERT_FALSE(settings->GetBoolProp(c.option, true)) << c.option;
        const std::string path = (scratch / "options.zev").string();
        ASSERT_EQ(WriteScene(scene, path, "ZEV201900", 1, settings), "");
        settings->Destroy();
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        const ZevCriteria constraints = ZevCriteria::ObjectType(ZevConstraint::ClassId);
        EXPECT_EQ(read->GetRootProperty().GetSrcObjectCount(constraints), c.constraints) << c.option;
        EXPECT_EQ(read->GetControlSetPlugCount(), c.plugs) << c.option;
        read->Destroy();
    }
}

TEST_F(Zev7ConstraintsTest, PositionalLinksFollowTheGroupOrder)
{
    const std::string path = CraftCharacter("positional.zev", [&](ZevStreamFieldFile& file) {
        // With empty values the links fill the group's slots in order: the first goes to id 10,
        // the second to 29 and the third to 30. The ids of a group are therefore not consecutive.
        Block(file, "SPINE", [&] {
            Link(file, "", "first");
            Link(file, "", "second");
            Link(file, "", "third");
        });
        // Group 4 has one element: the second link has no slot.
        Block(file, "SPECIAL", [&] {
            Link(file, "", "translation");
            Link(file, "", "surplus");
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevCharacter* character = FindCharacter(read);
    ASSERT_NE(character, nullptr);
    EXPECT_STREQ(LinkOf(*character, 10).templateName.Buffer(), "first");
    EXPECT_STREQ(LinkOf(*character, 29).templateName.Buffer(), "second");
    EXPECT_STREQ(LinkOf(*character, 30).templateName.Buffer(), "third");
    EXPECT_STREQ(LinkOf(*character, 70).templateName.Buffer(), "translation");
    // Walks all the ids to prove that the surplus link was dropped and did not spill into a slot
    // of another group. Passing null asks only whether a link exists.
    for (int id = 0; id < ZevCharacter::kNodeIdCount; ++id) {
        if (id != 10 && id != 29 && id != 30 && id != 70) {
            EXPECT_FALSE(character->GetCharacterLink(id, nullptr)) << id;
        }
    }
    read->Destroy();
}

TEST_F(Zev7ConstraintsTest, NamedLinksReachEarlierGroupsOnly)
{
    const std::string path = CraftCharacter("named.zev", [&](ZevStreamFieldFile& file) {
        // Four cases in one group: a name from an earlier group with a prefix before it, a name
        // from a later group, a name that matches nothing, and a name from the group itself.
        Block(file, "SPINE", [&] {
            Link(file, "Model::Hips", "hips");
            Link(file, "Neck1", "later group");
            Link(file, "Unknown", "nobody");
            Link(file, "Spine2", "spine two");
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevCharacter* character = FindCharacter(read);
    ASSERT_NE(character, nullptr);
    EXPECT_STREQ(LinkOf(*character, 0).templateName.Buffer(), "hips");
    // The name wins over the position: this was the fourth link in the block, yet it lands in the
    // group's second slot.
    EXPECT_STREQ(LinkOf(*character, 29).templateName.Buffer(), "spine two");
    EXPECT_FALSE(character->GetCharacterLink(100, nullptr));
    // The first link in the block went to the hips by name, so the slot its position would have
    // given stays empty. A link with a name does not fall back to its position.
    EXPECT_FALSE(character->GetCharacterLink(10, nullptr));
    read->Destroy();
}

TEST_F(Zev7ConstraintsTest, LinkFieldsTakeTheirDefaultsAndLimitsShareOneVector)
{
    const std::string path = CraftCharacter("limits.zev", [&](ZevStreamFieldFile& file) {
        // Here the link's fields stand directly in the group's block, with no LINK field around
        // them. Just one component of each offset is written, so the others show the defaults: 0
        // for translation and 1 for scale.
        Block(file, "REFERENCE", [&] {
            file.FieldWriteNamedString("NAME", "reference");
            file.FieldWriteNamedDouble("TOFFSETY", 7.0);
            file.FieldWriteNamedDouble("SOFFSETZ", 3.0);
            Block(file, "ROTATIONSPACE", [&] {
                const double minimum[3] = {-1, -2, -3};
                // Only the minimum is written. The reader uses one vector for both ends, so
                // without a MAX field the maximum takes over -1, -2, -3 as well.
                file.FieldWriteNamedDouble3("MIN", minimum);
                file.FieldWriteNamedInt("YMAXENABLE", 1);
            });
        });
        Block(file, "LEFT_FLOOR", [&] { file.FieldWriteNamedString("NAME", "floor"); });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevCharacter* character = FindCharacter(read);
    ASSERT_NE(character, nullptr);
    const ZevCharacterLink reference = LinkOf(*character, 67);
    EXPECT_EQ(reference.offsetT[1], 7.0);
    EXPECT_EQ(reference.offsetT[0], 0.0);
    EXPECT_EQ(reference.offsetS[0], 1.0);
    EXPECT_EQ(reference.offsetS[2], 3.0);
    ASSERT_TRUE(reference.hasRotationSpace);
    EXPECT_EQ(reference.rotationLimits.GetMax()[0], -1.0);
    EXPECT_EQ(reference.rotationLimits.GetMax()[2], -3.0);
    EXPECT_EQ(reference.rotationLimits.GetMin()[1], -2.0);
    // Each enable flag stands alone: YMAXENABLE turns on the Y maximum, while the X minimum stays
    // off although a MIN vector was present.
    EXPECT_TRUE(reference.rotationLimits.GetMaxYActive());
    EXPECT_FALSE(reference.rotationLimits.GetMinXActive());
    EXPECT_EQ(reference.axisLength, 0.0);
    // The floor link is read after the reference link and has no ROTATIONSPACE block, so nothing
    // may carry over from the link before it.
    EXPECT_FALSE(LinkOf(*character, 68).hasRotationSpace);
    read->Destroy();
}

TEST_F(Zev7ConstraintsTest, LockFieldsOverrideThePropertyBlock)
{
    const std::string path = CraftCharacter("locks.zev", [&](ZevStreamFieldFile& file) {
        Block(file, "Properties70", [&] {
            file.FieldWriteBegin("P");
            // A property entry is four strings followed by the value; the 1 written next is what
            // turns the lock on.
            for (const char* text : {"LockPick", "bool", "", ""})
                file.FieldWriteString(text);
            file.FieldWriteInt(1);
            file.FieldWriteEnd();
        });
        // Only this lock has a field of its own, and the other has only its property entry, so the
        // two sources can be told apart in one file.
        file.FieldWriteNamedBool("LOCK_XFORM", true);
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevCharacter* character = FindCharacter(read);
    ASSERT_NE(character, nullptr);
    EXPECT_TRUE(character->FindProperty("LockXForm").Get<bool>());
    // Without a "LOCK_PICK" field the block's value stays.
    EXPECT_TRUE(character->FindProperty("LockPick").Get<bool>());
    EXPECT_EQ(character->GetVersion(), 500);
    read->Destroy();
}

TEST_F(Zev7ConstraintsTest, OldParentChildOffsetSetsBothOffsets)
{
    const std::string path = CraftObjects("parent.zev", {"Model", "Constraint"}, [&](ZevStreamFieldFile& file) {
        RecordWith(file, "Constraint", 30, "Constraint::parent", "Parent-Child", [&] {
            file.FieldWriteNamedInt("Version", 101);
            Block(file, "Properties70", [&] {
                // Both properties are written as zeros, so any other value found after reading
                // must come from the Offset field.
                for (const char* name : {"Src.Offset T", "Src.Offset R"}) {
                    file.FieldWriteBegin("P");
                    for (const char* text : {name, "Vector3D", "Vector", "A"})
                        file.FieldWriteString(text);
                    for (int i = 0; i < 3; ++i)
                        file.FieldWriteDouble(0.0);
                    file.FieldWriteEnd();
                }
            });
            // Six numbers in one field, rotation first: 10, 20, 30 become the rotation offset and
            // 1, 2, 3 the translation offset. The two triples differ so that a swap would fail the
            // checks.
            const double offset[6] = {10, 20, 30, 1, 2, 3};
            file.FieldWriteNamedDoubleValues("Offset", 6, offset);
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevObject* parent = FindIn(read, "parent");
    ASSERT_NE(parent, nullptr);
    // Confirms that the "Parent-Child" record became a parent constraint before its offset
    // properties are looked up.
    ASSERT_EQ(ZevConstraint::Cast(parent)->GetConstraintType(), ZevConstraint::eParent);
    const ZevDouble3 rotation = parent->FindProperty("Src.Offset R").Get<ZevDouble3>();
    const ZevDouble3 translation = parent->FindProperty("Src.Offset T").Get<ZevDouble3>();
    EXPECT_EQ(rotation[0], 10.0);
    EXPECT_EQ(rotation[2], 30.0);
    EXPECT_EQ(translation[0], 1.0);
    EXPECT_EQ(translation[2], 3.0);
    read->Destroy();
}

TEST_F(Zev7ConstraintsTest, ConstraintsOffOnImportMakeNoConstraint)
{
    BuildRig();
    const std::string path = (scratch / "rig.zev").string();
    ASSERT_EQ(WriteScene(scene, path), "");
    ZevStatus status;
    // The reader is driven by hand because import settings have to be attached to it. They are set
    // before the file is opened and read, and the reader reports failures through the status
    // passed in here.
    Zev7FileReader reader(*manager, nullptr, 0, status);
    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    ZevAddCommonIOSettings(*settings, true);
    ZevDeclareZevImportOptions(*settings);
    settings->SetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Constraint", false);
    ASSERT_FALSE(settings->GetBoolProp("Import|AdvOptGrp|FileFormat|Zev|Constraint", true));
    reader.SetIOSettings(settings);
    ASSERT_TRUE(reader.FileOpen(path.c_str()));
    ZevScene* read = ZevScene::Create(manager, "read");
    ASSERT_TRUE(reader.Read(read)) << status.GetErrorText();
    reader.FileClose();
    const ZevCriteria constraints = ZevCriteria::ObjectType(ZevConstraint::ClassId);
    // The character stays: it is read whatever the option.
    ASSERT_EQ(read->GetRootProperty().GetSrcObjectCount(constraints), 1);
    EXPECT_EQ(ZevConstraint::Cast(read->GetRootProperty().GetSrcObject(constraints, 0))->GetConstraintType(),
              ZevConstraint::eCharacter);
    read->Destroy();
    settings->Destroy();
}

} // namespace
