/*
 * Checks a character's link slots, its static name tables, its parameters and the control set it
 * creates for itself. A link is visible in three places, the character's record, the source of the
 * matching property and a back reference on the node, and the tests change one side and read the
 * others. The static look-ups map names, ids and groups onto each other and leave their outputs
 * alone on failure. The last tests cover the conversion of roll values between versions, cloning,
 * a failed allocation and the clean-up on destruction.
 */
#include "scene_test_world.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/core/zev_alloc.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_control_set.h"
#include "scene/model/zev_control_set_plug.h"

#include <cstring>
#include <string>

namespace {

using CharacterTest = SceneTest;

// Walks the whole property list and counts a property when its user tag is at least 1000 and its
// name ends in "Link". The tag test alone is not relied on, since other properties may carry tags
// too.
int CountLinkProperties(const ZevCharacter& character)
{
    int count = 0;
    for (ZevProperty p = character.GetFirstProperty(); p.IsValid(); p = character.GetNextProperty(p)) {
        const std::string name = p.GetNameAsCStr();
        // The length test has to come before the subtraction: for a name under four characters
        // size() - 4 would wrap around and compare would throw. It also leaves out a name that is
        // just "Link".
        count += p.GetUserTag() >= 1000 && name.size() > 4 && name.compare(name.size() - 4, 4, "Link") == 0;
    }
    return count;
}

TEST_F(CharacterTest, NewCharacterHasItsLinkPropertiesAndVersion)
{
    ZevCharacter* character = Make<ZevCharacter>("c");
    ASSERT_NE(character, nullptr);
    // One property per link id, 0 to 240. The user tag is 1000 plus the id, so HipsLink has 1000,
    // ReferenceLink with id 67 has 1067 and the last one has 1240.
    EXPECT_EQ(CountLinkProperties(*character), 241);
    EXPECT_EQ(character->FindProperty("HipsLink").GetUserTag(), 1000);
    EXPECT_EQ(character->FindProperty("ReferenceLink").GetUserTag(), 1067);
    EXPECT_EQ(character->FindProperty("LeafRightForeArmRoll5Link").GetUserTag(), 1240);
    EXPECT_EQ(character->GetVersion(), 201650);
    EXPECT_FALSE(character->IsLegacyVersion());
    // The control set is there from creation and points back to its character, so callers need not
    // make one.
    EXPECT_NE(character->GetControlSet(), nullptr);
    EXPECT_EQ(character->GetControlSet()->GetOwner(), character);
    EXPECT_EQ(character->GetTypeFlags().GetCount(), 1);
}

TEST_F(CharacterTest, GroupTables)
{
    // The sizes add up to 240, one less than the 241 link ids, which fits the Reference node (id
    // 67) belonging to no group.
    const int sizes[] = {15, 9, 9, 56, 1, 30, 30, 5, 12, 9, 30, 30, 4};
    for (int group = 0; group < 13; ++group)
        EXPECT_EQ(ZevCharacter::GetGroupElementCount(group), sizes[group]) << group;
    // Group 3 has 56 elements, so 55 is its last index.
    EXPECT_STREQ(ZevCharacter::GetGroupElementName(3, 55), "LeafRightForeArmRoll5");
    EXPECT_EQ(ZevCharacter::GetGroupElementVersion(3, 55), 2016500);
    EXPECT_EQ(ZevCharacter::GetGroupElementNodeId(3, 12), 93); // LeftForeArmRollEx comes before LeftArmRollEx
    EXPECT_STREQ(ZevCharacter::GetGroupElementName(10, 0), "LeftInFootThumb");
    EXPECT_STREQ(ZevCharacter::GetGroupElementName(11, 29), "RightFootExtraFinger4");

    // Starts from a value that is no valid id, so a look-up that returns true without writing
    // would show.
    int id = -5;
    EXPECT_TRUE(ZevCharacter::GetCharacterNodeIdFromName("LeftHandIndex4", &id));
    EXPECT_EQ(id, 112);
    EXPECT_TRUE(ZevCharacter::GetCharacterNodeIdFromName("Reference", &id));
    EXPECT_EQ(id, 67);
    // Names are matched with their case, so "reference" is not found, and a null name is a plain
    // miss.
    EXPECT_FALSE(ZevCharacter::GetCharacterNodeIdFromName("reference", &id));
    EXPECT_FALSE(ZevCharacter::GetCharacterNodeIdFromName(nullptr, &id));

    int group = 0, index = 0;
    // Id 67 has no group and index, yet its name and version can still be read by id. Code that
    // goes from an id to a name through the group element would lose this node.
    EXPECT_FALSE(ZevCharacter::GetCharacterGroupElementByNodeId(67, &group, &index));
    const char* name = nullptr;
    EXPECT_TRUE(ZevCharacter::GetCharacterGroupNameByNodeId(67, &name));
    EXPECT_STREQ(name, "Reference");
    int version = 0;
    EXPECT_TRUE(ZevCharacter::GetCharacterGroupVersionByNodeId(67, &version));
    EXPECT_EQ(version, 4000);
    EXPECT_TRUE(ZevCharacter::GetCharacterGroupVersionByNodeId(199, &version));
    EXPECT_EQ(version, 4500);
}

TEST_F(CharacterTest, LookUpsOutOfRangeWriteNothing)
{
    // Each getter has its own value for a miss: 0 for a count or version, -1 for a node id and
    // null for a name. The indices sit right on the edges, such as 15 in group 0, which holds 0 to
    // 14.
    EXPECT_EQ(ZevCharacter::GetGroupElementCount(13), 0);
    EXPECT_EQ(ZevCharacter::GetGroupElementCount(-1), 0);
    EXPECT_EQ(ZevCharacter::GetGroupElementNodeId(0, 15), -1);
    EXPECT_EQ(ZevCharacter::GetGroupElementName(12, -1), nullptr);
    EXPECT_EQ(ZevCharacter::GetGroupElementVersion(13, 0), 0);
    // On failure the output keeps what the caller put there, so a caller can preload a default but
    // must check the result before trusting the value.
    const char* name = "untouched";
    EXPECT_FALSE(ZevCharacter::GetCharacterGroupNameByNodeId(241, &name));
    EXPECT_STREQ(name, "untouched");
    const char* legacy = "untouched";
    // The table has 243 entries, so 243 is the first index past the end. Outputs that are not
    // wanted may be null.
    EXPECT_FALSE(ZevCharacter::GetCharacterPropertyInfo(243, &legacy, nullptr, nullptr, nullptr));
    EXPECT_FALSE(ZevCharacter::GetCharacterPropertyInfo(-1, &legacy, nullptr, nullptr, nullptr));
    EXPECT_STREQ(legacy, "untouched");
}

TEST_F(CharacterTest, LimitedGroupSearch)
{
    // The group passed in is not the limit of the search: Hips is found in group 0 although the
    // variable starts at 2.
    int group = 2, index = -1;
    EXPECT_TRUE(ZevCharacter::FindCharacterGroupIndexByName("Hips", true, &group, &index));
    EXPECT_EQ(group, 0);
    EXPECT_EQ(index, 0);
    group = 2;
    index = -1;
    // With the flag set the search does not reach group 9, where Neck1 lives, and both outputs
    // keep their values. The same call without the flag finds it at index 0 of that group.
    EXPECT_FALSE(ZevCharacter::FindCharacterGroupIndexByName("Neck1", true, &group, &index));
    EXPECT_EQ(group, 2);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(ZevCharacter::FindCharacterGroupIndexByName("Neck1", false, &group, &index));
    EXPECT_EQ(group, 9);
    EXPECT_EQ(index, 0);
}

TEST_F(CharacterTest, ConnectingANodeToALinkPropertySetsTheLink)
{
    ZevCharacter* character = Make<ZevCharacter>("c");
    ZevNode* foot = Node("foot");
    ZevProperty leftFoot = character->FindProperty("LeftFootLink");
    // Uses the property instead of SetCharacterLink, so the character has to react to the
    // connection itself. LeftFootLink stands for slot 3, and both the record and the node's back
    // reference must follow.
    ASSERT_TRUE(leftFoot.ConnectSrcObject(foot));
    ZevCharacterLink link;
    ASSERT_TRUE(character->GetCharacterLink(3, &link));
    EXPECT_EQ(link.node, foot);
    EXPECT_EQ(foot->FindCharacterLink(character, 0, 3, 0), 0);

    // Disconnecting has to undo both sides. A back reference left on the node would name a
    // character that no longer uses it.
    ASSERT_TRUE(leftFoot.DisconnectSrcObject(foot));
    EXPECT_FALSE(character->GetCharacterLink(3, nullptr));
    EXPECT_EQ(foot->GetCharacterLinkCount(), 0);
}

TEST_F(CharacterTest, SetCharacterLinkKeepsRecordsAndProperty)
{
    ZevCharacter* character = Make<ZevCharacter>("c");
    ZevNode* a = Node("a");
    ZevNode* b = Node("b");
    ZevCharacterLink link;
    link.node = a;
    // The valid slots are 0 to 240. Both neighbours of that range are refused, and the pointer
    // getter returns null for them.
    EXPECT_FALSE(character->SetCharacterLink(241, link, true));
    EXPECT_FALSE(character->SetCharacterLink(-1, link, true));
    EXPECT_EQ(character->GetCharacterLinkPtr(241), nullptr);
    ASSERT_TRUE(character->SetCharacterLink(0, link, true));
    EXPECT_EQ(character->FindProperty("HipsLink").GetSrcObject(0), a);
    // Replacing the node of a used slot must release the old one: a loses its back reference, b
    // gains one, and the property holds one source instead of collecting both.
    link.node = b;
    ASSERT_TRUE(character->SetCharacterLink(0, link, true));
    EXPECT_EQ(a->GetCharacterLinkCount(), 0);
    EXPECT_EQ(b->FindCharacterLink(character, 0, 0, 0), 0);
    EXPECT_EQ(character->FindProperty("HipsLink").GetSrcObjectCount(), 1);

    // A template name is enough to make a slot count as linked, even with no node.
    ZevCharacterLink templated;
    templated.templateName = "Hips";
    ASSERT_TRUE(character->SetCharacterLink(5, templated));
    EXPECT_TRUE(character->GetCharacterLink(5, nullptr));

    // A destroyed node leaves no dangling slot behind.
    b->Destroy(false);
    EXPECT_FALSE(character->GetCharacterLink(0, nullptr));
}

TEST_F(CharacterTest, CopyBringsLinkDataWithoutNodes)
{
    ZevCharacter* source = Make<ZevCharacter>("source");
    ZevCharacter* target = Make<ZevCharacter>("target");
    ZevNode* sourceNode = Node("s");
    ZevNode* kept = Node("kept");
    ZevCharacterLink link;
    link.node = sourceNode;
    link.templateName = "T";
    link.offsetT = ZevVector4(1, 2, 3, 1);
    link.axisLength = 4.0;
    source->SetCharacterLink(0, link, true);
    // The target gets a link in a slot that the source leaves empty, to see whether Copy clears
    // slots or merges them.
    ZevCharacterLink targetLink;
    targetLink.node = kept;
    target->SetCharacterLink(1, targetLink, true);

    target->Copy(*source);
    ZevCharacterLink copied;
    // The copied slot counts as linked through its template name, although its node is null.
    // Template, offset and axis length come over, but a node stays with the character it was
    // linked to.
    ASSERT_TRUE(target->GetCharacterLink(0, &copied));
    EXPECT_EQ(copied.node, nullptr);
    EXPECT_STREQ(copied.templateName.Buffer(), "T");
    EXPECT_TRUE(SameXYZ(copied.offsetT, 1, 2, 3));
    EXPECT_EQ(copied.axisLength, 4.0);
    ZevCharacterLink untouched;
    // Slot 1 keeps its node, so Copy overwrites only what the source has and does not empty the
    // rest.
    ASSERT_TRUE(target->GetCharacterLink(1, &untouched));
    EXPECT_EQ(untouched.node, kept);
    // Still one back reference: the node knows the source character and was not registered with
    // the target as well.
    EXPECT_EQ(sourceNode->GetCharacterLinkCount(), 1);
}

TEST_F(CharacterTest, InputFromPlugAndCharacter)
{
    ZevCharacter* character = Make<ZevCharacter>("c");
    EXPECT_EQ(character->GetInputType(), ZevCharacter::eInputNone);
    ZevControlSetPlug* plug = Make<ZevControlSetPlug>("plug");
    character->SetInput(ZevCharacter::eInputCharacter, plug); // wrong kind: ignored
    EXPECT_EQ(character->GetInputObject(), nullptr);
    // The input type is not just stored next to the object: the plug also becomes a source of the
    // ControlSet property. A character used as input goes to the Character property instead.
    character->SetInput(ZevCharacter::eInputControlSetPlug, plug);
    EXPECT_EQ(character->GetInputType(), ZevCharacter::eInputControlSetPlug);
    EXPECT_EQ(character->ControlSet.GetSrcObject(0), plug);

    ZevCharacter* driver = Make<ZevCharacter>("driver");
    // Set while the plug is still the input, so the new kind has to take over from the old one.
    character->SetInput(ZevCharacter::eInputCharacter, driver);
    EXPECT_EQ(character->GetInputType(), ZevCharacter::eInputCharacter);
    EXPECT_EQ(character->Character.GetSrcObject(0), driver);
}

TEST_F(CharacterTest, ConnectingAPlugFillsTheControlSet)
{
    ZevCharacter* character = Make<ZevCharacter>("c");
    ZevControlSetPlug* plug = Make<ZevControlSetPlug>("plug");
    ZevNode* hips = Node("hips");
    // The effector is connected before the plug reaches the character, so the control set can only
    // learn of the node when the plug itself is connected.
    plug->FindProperty("HipsEffector").ConnectSrcObject(hips);
    // Connects through the root property and not through SetInput; the character must still
    // recognize the plug as its input.
    ASSERT_TRUE(character->GetRootProperty().ConnectSrcObject(plug));
    ZevEffector effector;
    ASSERT_TRUE(character->GetControlSet()->GetEffector(0, &effector));
    EXPECT_EQ(effector.node, hips);
    EXPECT_EQ(character->GetInputType(), ZevCharacter::eInputControlSetPlug);
}

TEST_F(CharacterTest, ParameterDefaultsAndFlags)
{
    ZevCharacter* character = Make<ZevCharacter>("c");
    // The type given to Get differs between parameters: counts and modes are read as int, angles
    // and distances as double and switches as bool.
    EXPECT_EQ(character->GetParameter("PullIterationCount").Get<int>(), 10);
    EXPECT_EQ(character->GetParameter("ScaleCompensationMode").Get<int>(), 1);
    EXPECT_STREQ(character->GetParameter("ScaleCompensationMode").GetEnumValue(1), "Auto");
    EXPECT_EQ(character->GetParameter("LeftLegRoll").Get<double>(), 60.0);
    EXPECT_EQ(character->GetParameter("LeftLegRollEx").Get<double>(), 80.0);
    EXPECT_EQ(character->GetParameter("LeafRightForeArmRoll5").Get<double>(), 50.0);
    EXPECT_EQ(character->GetParameter("FootBackToAnkle").Get<double>(), 4.5);
    EXPECT_EQ(character->GetParameter("CtrlEnforceGravity").Get<double>(), 60.0);
    EXPECT_EQ(character->GetParameter("IkVersion").Get<double>(), 1.0);
    EXPECT_TRUE(character->GetParameter("Characterize").Get<bool>());
    EXPECT_EQ(character->GetParameter("AnkleStabilizationDampingMode").Get<int>(), 0);
    EXPECT_STREQ(character->GetParameter("AnkleStabilizationDampingMode").GetEnumValue(0), "Off");
    EXPECT_EQ(character->GetParameter("AnkleStabilizationRecoveryTimeMode").Get<int>(), 1);
    EXPECT_EQ(character->GetParameter("FootFingerContactMode").GetEnumCount(), 3);
    EXPECT_TRUE(character->GetParameter("SnSReachHead").IsValid());

    // Collects names over the whole property list, so a further parameter that becomes hidden or
    // unsaved by mistake fails the test too. The comparison also fixes the order of the two
    // unsaved ones.
    std::vector<std::string> hidden, notSaved;
    for (ZevProperty p = character->GetFirstProperty(); p.IsValid(); p = character->GetNextProperty(p)) {
        if (p.GetFlag(ZevPropertyFlags::kHidden))
            hidden.emplace_back(p.GetNameAsCStr());
        if (p.GetFlag(ZevPropertyFlags::kNotSavable))
            notSaved.emplace_back(p.GetNameAsCStr());
    }
    EXPECT_EQ(hidden, std::vector<std::string>{"SyncMode"});
    EXPECT_EQ(notSaved, (std::vector<std::string>{"LockXForm", "LockPick"}));
}

TEST_F(CharacterTest, LegacyTable)
{
    EXPECT_EQ(ZevCharacter::GetCharacterPropertyCount(), 243);
    // One row gives a legacy name, the property that holds its value, the property that holds its
    // mode, and the component within the value. HipsTOffsetY, for example, is component 1 of
    // HipsTOffset. A null means that the legacy parameter has no such property, as with Mirror,
    // which has only a mode.
    struct Case {
        const char* legacy;
        const char* value;
        const char* mode;
        int component;
    };
    const Case cases[] = {
        {"HipsTOffsetY", "HipsTOffset", nullptr, 1},
        {"Mirror", nullptr, "MirrorMode", 0},
        {"ShoulderCorrection", "ShoulderCorrection", nullptr, 0},
        {"FloorContact", "FootFloorContact", "FootFloorContact", 0},
        {"Orientation", "OrientationDamping", "OrientationDampingMode", 0},
        {"LeafLeftArmRoll3", "LeafLeftArmRoll3", "LeafLeftArmRoll3Mode", 0},
        {"ParamCtrlNeckStiffness", "CtrlNeckStiffness", nullptr, 0},
    };
    for (const Case& c : cases) {
        // The outputs start as "x" so that a null written by the look-up can be told from an
        // output that was never touched.
        const char* value = "x";
        const char* mode = "x";
        int component = -1;
        ASSERT_TRUE(ZevCharacter::GetCharacterPropertyInfo(c.legacy, &value, &mode, &component)) << c.legacy;
        EXPECT_EQ(value ? std::string(value) : "<none>", c.value ? std::string(c.value) : "<none>") << c.legacy;
        EXPECT_EQ(mode ? std::string(mode) : "<none>", c.mode ? std::string(c.mode) : "<none>") << c.legacy;
        EXPECT_EQ(component, c.component) << c.legacy;
    }
    const char* legacy = nullptr;
    const char* value = nullptr;
    // This legacy name occurs more than once. The look-up by name above gives ShoulderCorrection
    // as the value property, while entry 176 under the same name gives RealisticShoulder, so that
    // entry has to be reached by index.
    ASSERT_TRUE(ZevCharacter::GetCharacterPropertyInfo(176, &legacy, &value, nullptr, nullptr));
    EXPECT_STREQ(legacy, "ShoulderCorrection");
    EXPECT_STREQ(value, "RealisticShoulder");
    ASSERT_TRUE(ZevCharacter::GetCharacterPropertyInfo(27, &legacy, nullptr, nullptr, nullptr));
    EXPECT_STREQ(legacy, "ReachActorRightFingerBase");
    ASSERT_TRUE(ZevCharacter::GetCharacterPropertyInfo(242, &legacy, nullptr, nullptr, nullptr));
    EXPECT_STREQ(legacy, "RightArmFullRollExtraction");

    const char* untouched = "kept";
    EXPECT_FALSE(ZevCharacter::GetCharacterPropertyInfo("NoSuchParameter", &untouched, nullptr, nullptr));
    EXPECT_STREQ(untouched, "kept");
}

TEST_F(CharacterTest, RollConventionInvertsValuesAndKeys)
{
    // The take comes first because the roll curve below is created on its layer.
    ZevAnimLayer* layer = AddTake();
    ZevCharacter* character = scene->GetCharacter(scene->CreateCharacter("c"));
    ASSERT_NE(character, nullptr);
    ZevProperty roll = character->GetParameter("LeftLegRoll");
    roll.Set(40.0);
    ZevAnimCurve* curve = roll.GetCurve(layer, nullptr, nullptr, true);
    ASSERT_NE(curve, nullptr);
    const int key = curve->KeyAdd(ZevTime(0));
    // The key differs from the property value, so the test can tell whether keys are converted
    // from their own values.
    curve->KeySetValue(key, 30.0f);

    // Restoring from version 0 turns each value v into 100 - v: the property goes from 40 to 60
    // and the key from 30 to 70. The steps below build on these results, so their order matters.
    character->SetVersion(0);
    character->RestoreCurrentVersion();
    EXPECT_EQ(roll.Get<double>(), 60.0);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(key), 70.0f);
    EXPECT_EQ(character->GetVersion(), 201650);
    // Not a convention parameter.
    EXPECT_EQ(character->GetParameter("LeftUpLegRoll").Get<double>(), 0.0);

    // From version 460 the roll is left as it is: 60 stays 60, and only the version moves on to
    // the current one.
    character->SetVersion(460);
    character->RestoreCurrentVersion();
    EXPECT_EQ(roll.Get<double>(), 60.0);
    EXPECT_EQ(character->GetVersion(), 201650);

    // This call inverts by itself, without a restore: 60 goes back to 40 and the key from 70 to
    // 30. The restore after it must not invert a second time.
    character->SetLegacyVersion(500);
    EXPECT_EQ(roll.Get<double>(), 40.0);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(key), 30.0f);
    character->RestoreCurrentVersion();
    EXPECT_EQ(roll.Get<double>(), 40.0);
}

TEST_F(CharacterTest, CloneTakesClonesOfTheControlSetNodes)
{
    ZevCharacter* character = Make<ZevCharacter>("c");
    ZevNode* hips = Node("hips");
    ZevNode* aux = Node("aux");
    // Fills three kinds of data: an effector with a node and a flag, an auxiliary node, and a link
    // with only a template name. The clone has to bring all three.
    ZevEffector effector;
    effector.node = hips;
    effector.rActive = true;
    character->GetControlSet()->SetEffector(0, effector);
    character->GetControlSet()->SetEffectorAux(0, aux, 2);
    ZevCharacterLink link;
    link.templateName = "T";
    character->SetCharacterLink(4, link);

    ZevObject* made = character->Clone(0);
    ASSERT_NE(made, nullptr);
    // The class is checked before the cast, since Clone returns a plain object pointer and
    // static_cast would not notice a wrong type.
    ASSERT_TRUE(made->GetClassId().Is(ZevCharacter::ClassId));
    ZevCharacter* clone = static_cast<ZevCharacter*>(made);
    ZevEffector cloned;
    ASSERT_TRUE(clone->GetControlSet()->GetEffector(0, &cloned));
    ASSERT_NE(cloned.node, nullptr);
    // A different pointer with the same name shows that the node itself was cloned, so the two
    // characters do not share effector nodes.
    EXPECT_NE(cloned.node, hips);
    EXPECT_STREQ(cloned.node->GetName(), "hips");
    EXPECT_TRUE(cloned.rActive);
    ZevNode* clonedAux = nullptr;
    ASSERT_TRUE(clone->GetControlSet()->GetEffectorAux(0, &clonedAux, 2));
    EXPECT_NE(clonedAux, aux);
    // The back reference on the cloned node has to name the clone, not the source character. The
    // auxiliary slot passed as 2 above appears here as 1.
    EXPECT_EQ(clonedAux->FindCharacterLink(clone, 3, 0, 1), 0);
    EXPECT_TRUE(clone->GetCharacterLink(4, nullptr));
}

// Kept in a global because the malloc handler is a plain function and has no other way to reach
// the handler it replaces.
ZevMallocHandler gPreviousMalloc = nullptr;

// Fails requests by size, since the handler sees nothing else about them. Any other object of
// exactly this size would fail too; all other requests go on to the previous handler.
void* FailControlSets(size_t size)
{
    return size == sizeof(ZevControlSet) ? nullptr : gPreviousMalloc(size);
}

TEST_F(CharacterTest, NoCharacterWithoutItsControlSet)
{
    const int before = manager->GetObjectCount();
    // The handler must be saved before the new one is installed, because FailControlSets calls it
    // for nearly every request.
    gPreviousMalloc = ZevGetMallocHandler();
    ZevSetMallocHandler(&FailControlSets);
    ZevCharacter* character = Make<ZevCharacter>("c");
    // Restored right after the call and before the checks, so the test framework and later tests
    // allocate normally again.
    ZevSetMallocHandler(gPreviousMalloc);
    EXPECT_EQ(character, nullptr);
    // The half-built character must not stay registered with the manager when its control set
    // could not be made.
    EXPECT_EQ(manager->GetObjectCount(), before);
}

TEST_F(CharacterTest, DestroyClearsBackReferences)
{
    ZevCharacter* character = Make<ZevCharacter>("c");
    ZevNode* node = Node("n");
    ZevCharacterLink link;
    link.node = node;
    character->SetCharacterLink(2, link);
    ZevEffector effector;
    // The same node serves a link and an effector, which gives it two separate back references.
    effector.node = node;
    character->GetControlSet()->SetEffector(1, effector);
    EXPECT_EQ(node->GetCharacterLinkCount(), 2);
    // Destroying the character has to clear both kinds, or the node would go on pointing to a
    // character that no longer exists.
    character->Destroy(false);
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
}

} // namespace
