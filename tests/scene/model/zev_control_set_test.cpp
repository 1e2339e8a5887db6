/*
 * Drives a character's control set by slot: links and effectors each pair a slot number with a
 * node. Setting a slot also records a character link on the node, made of character, type, index
 * and sub index, and clearing the slot has to take that record away, so the tests look at both
 * sides. The plug carries the same state as connected properties, with a user tag giving the slot.
 * ToPlug and FromPlug move the state across, and the last tests show what survives the trip.
 */
#include "node_test_world.h"

#include "scene/model/zev_character.h"
#include "scene/model/zev_control_set.h"
#include "scene/model/zev_control_set_plug.h"

namespace {

// The set belongs to the character, which is the owner that turns up in the links recorded on
// nodes.
class ControlSetTest : public NodeTest {
protected:
    void SetUp() override
    {
        NodeTest::SetUp();
        character = Make<ZevCharacter>("c");
        set = character->GetControlSet();
    }

    ZevCharacter* character = nullptr;
    ZevControlSet* set = nullptr;
};

TEST_F(ControlSetTest, DefaultsAndReset)
{
    ZevControlSet fresh;
    EXPECT_EQ(fresh.GetType(), 0);
    EXPECT_TRUE(fresh.GetUseAxis());
    ZevNode* node = Node("n");
    set->SetType(2);
    set->SetLockPick(true);
    set->SetUseAxis(false);
    ZevEffector effector;
    effector.node = node;
    effector.tActive = true;
    ASSERT_TRUE(set->SetEffector(0, effector));
    // The node now knows its user: link type 2 for an effector, slot 0, sub index 0. The result is
    // the position of that record among the node's links.
    EXPECT_EQ(node->FindCharacterLink(character, 2, 0, 0), 0);
    // An effector without a node empties the slot and removes the record from the node it held
    // before.
    ASSERT_TRUE(set->SetEffector(0, ZevEffector()));
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
    // The result alone tells whether the slot is filled. A null target is accepted when the
    // contents are not wanted.
    EXPECT_FALSE(set->GetEffector(0, nullptr));

    ZevControlSetLink templated;
    templated.templateName = "Hips";
    ASSERT_TRUE(set->SetControlSetLink(0, templated));
    ZevControlSetLink linked;
    linked.node = node;
    ASSERT_TRUE(set->SetControlSetLink(1, linked));
    set->Reset();
    EXPECT_EQ(set->GetType(), 0);
    EXPECT_FALSE(set->GetLockPick());
    // UseAxis was switched off above and stays off, although a new set starts with it on.
    EXPECT_FALSE(set->GetUseAxis());
    // Reset drops nodes but keeps template names. Slot 0 still counts as set through "Hips", while
    // slot 1 had only a node and is empty.
    EXPECT_TRUE(set->GetControlSetLink(0, nullptr));
    EXPECT_FALSE(set->GetControlSetLink(1, nullptr));
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
}

TEST_F(ControlSetTest, EffectorDefaultsComeBackWithReset)
{
    // Columns are the slot, then translation and rotation active, then the same pair as
    // candidates. Slot 0 is active without being a candidate, 3 and 4 do translation only, and 5
    // stands for a slot without special defaults.
    const struct {
        int index;
        bool t, r, ct, cr;
    } cases[] = {{0, true, true, false, false}, {1, true, true, true, true}, {2, true, true, true, true},
                 {3, true, false, true, false}, {4, true, false, true, false}, {5, false, false, false, false}};
    for (const auto& c : cases) {
        const ZevEffector* effector = set->GetEffectorPtr(c.index);
        ASSERT_NE(effector, nullptr);
        EXPECT_EQ(effector->node, nullptr);
        EXPECT_TRUE(effector->show);
        EXPECT_EQ(effector->tActive, c.t) << c.index;
        EXPECT_EQ(effector->rActive, c.r) << c.index;
        EXPECT_EQ(effector->candidateTActive, c.ct) << c.index;
        EXPECT_EQ(effector->candidateRActive, c.cr) << c.index;
    }
    // A node-less set gives the plain default; Reset brings the special one back.
    set->SetEffector(0, ZevEffector());
    EXPECT_FALSE(set->GetEffectorPtr(0)->tActive || set->GetEffectorPtr(0)->rActive);
    set->Reset();
    EXPECT_TRUE(set->GetEffectorPtr(0)->tActive && set->GetEffectorPtr(0)->rActive);
    // Effector slots run from 0 to 43.
    EXPECT_EQ(set->GetEffectorPtr(44), nullptr);
}

TEST_F(ControlSetTest, EffectorNamesAndAuxiliarySlots)
{
    EXPECT_EQ(ZevControlSet::GetEffectorNodeIndex("ChestEndEffector"), 10);
    // Effector names are matched with case, and an unknown one gives -1.
    EXPECT_EQ(ZevControlSet::GetEffectorNodeIndex("chestendeffector"), -1);
    EXPECT_EQ(ZevControlSet::GetEffectorNodeName(44), nullptr);
    EXPECT_STREQ(ZevControlSet::GetEffectorNodeName(43), "RightFootExtraFingerEffector");

    ZevNode* node = Node("aux");
    // Auxiliary slots count from 1 to 14, so 0 and 15 are refused, as is effector 44. A refused
    // call must leave no record on the node.
    EXPECT_FALSE(set->SetEffectorAux(0, node, 0));
    EXPECT_FALSE(set->SetEffectorAux(0, node, 15));
    EXPECT_FALSE(set->SetEffectorAux(44, node, 1));
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
    ASSERT_TRUE(set->SetEffectorAux(43, node, 14));
    ZevObject* owner = nullptr;
    int type = 0, index = 0, sub = 0;
    ASSERT_TRUE(node->GetCharacterLink(0, &owner, &type, &index, &sub));
    EXPECT_EQ(owner, character);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(index, 43);
    // The node records the auxiliary slot counted from zero, so slot 14 is sub index 13. Its link
    // type is 3, apart from the 2 of the effector itself.
    EXPECT_EQ(sub, 13);
    ZevNode* read = nullptr;
    EXPECT_TRUE(set->GetEffectorAux(43, &read, 14));
    EXPECT_EQ(read, node);
    EXPECT_FALSE(set->SetControlSetLink(241, ZevControlSetLink()));
    EXPECT_FALSE(set->GetEffector(-1, nullptr));
}

TEST_F(ControlSetTest, PlugProperties)
{
    ZevControlSetPlug* plug = Make<ZevControlSetPlug>("plug");
    ASSERT_EQ(plug->mFKArray.GetCount(), 221);
    ASSERT_EQ(plug->mEffectorArray.GetCount(), 44);
    EXPECT_STREQ(plug->mFKArray[0].GetNameAsCStr(), "Hips");
    // A tag is 1000 plus the slot, so Reference with 1067 is slot 67. Links and effectors are
    // numbered separately, which is why Hips and HipsEffector share 1000.
    EXPECT_EQ(plug->mFKArray[0].GetUserTag(), 1000);
    EXPECT_EQ(plug->FindProperty("Reference").GetUserTag(), 1067);
    EXPECT_EQ(plug->FindProperty("HipsEffector").GetUserTag(), 1000);
    EXPECT_EQ(plug->FindProperty("RightFootExtraFingerEffector").GetUserTag(), 1043);
    EXPECT_FALSE(plug->FindProperty("HipsTranslation").IsValid());
    EXPECT_FALSE(plug->FindProperty("Props0").IsValid());
    EXPECT_FALSE(plug->FindProperty("LeftHandFloorContact").IsValid());
    EXPECT_TRUE(plug->UseAxis.Get());
    EXPECT_EQ(plug->ControlSetType.GetEnumCount(), 3);
}

TEST_F(ControlSetTest, PlugRoundTripKeepsNodesAndAuxiliaryOrder)
{
    ZevNode* hips = Node("hips");
    ZevNode* spine = Node("spine");
    ZevNode* a = Node("a");
    ZevNode* b = Node("b");
    ZevControlSetLink link;
    link.node = spine;
    // The plug passes on connected nodes only, so this name is expected to be lost.
    link.templateName = "dropped";
    set->SetControlSetLink(9, link);
    ZevEffector effector;
    effector.node = hips;
    set->SetEffector(0, effector);
    set->SetEffectorAux(0, a, 3);
    set->SetEffectorAux(0, b, 7);
    set->SetType(1);
    set->SetUseAxis(false);

    ZevControlSetPlug* plug = Make<ZevControlSetPlug>("plug");
    set->ToPlug(plug);
    // The effector's node and both auxiliary nodes are sources of one property: hips, a and b.
    EXPECT_EQ(plug->FindProperty("HipsEffector").GetSrcObjectCount(), 3);

    ZevCharacter* other = Make<ZevCharacter>("other");
    ZevControlSet* target = other->GetControlSet();
    target->FromPlug(plug);
    EXPECT_EQ(target->GetType(), 1);
    EXPECT_FALSE(target->GetUseAxis());
    ZevControlSetLink read;
    ASSERT_TRUE(target->GetControlSetLink(9, &read));
    EXPECT_EQ(read.node, spine);
    EXPECT_TRUE(read.templateName.IsEmpty());
    ZevEffector readEffector;
    ASSERT_TRUE(target->GetEffector(0, &readEffector));
    EXPECT_EQ(readEffector.node, hips);
    ZevNode* slot = nullptr;
    // Connections keep their order but not the slot numbers. What was set at 3 and 7 comes back at
    // 1 and 2, and 3 is empty.
    ASSERT_TRUE(target->GetEffectorAux(0, &slot, 1));
    EXPECT_EQ(slot, a);
    ASSERT_TRUE(target->GetEffectorAux(0, &slot, 2));
    EXPECT_EQ(slot, b);
    EXPECT_FALSE(target->GetEffectorAux(0, nullptr, 3));
}

TEST_F(ControlSetTest, FromPlugReadsTypeAndSkipsForeignTags)
{
    ZevControlSetPlug* plug = Make<ZevControlSetPlug>("plug");
    const int ikOnly = 2;
    // Written through the base property as a plain int marked as an enum, the way untyped code
    // would set it.
    static_cast<ZevProperty&>(plug->ControlSetType).Set(&ikOnly, eZevTypeEnum);
    // Tags below the base or past the tables name no slot.
    plug->mFKArray[0].SetUserTag(999);
    plug->mFKArray[1].SetUserTag(1241);
    plug->mEffectorArray[0].SetUserTag(12);
    plug->mEffectorArray[1].SetUserTag(1044);
    ZevNode* node = Node("n");
    plug->mFKArray[0].ConnectSrcObject(node);
    plug->mFKArray[1].ConnectSrcObject(node);
    plug->mEffectorArray[0].ConnectSrcObject(node);
    plug->mEffectorArray[1].ConnectSrcObject(node);
    set->FromPlug(plug);
    EXPECT_EQ(set->GetType(), 2);
    EXPECT_EQ(node->GetCharacterLinkCount(), 0);
    set->ToPlug(plug);
    // ToPlug also disconnects properties whose tag names no slot, so the node connected by hand is
    // gone.
    EXPECT_EQ(plug->mFKArray[0].GetSrcObjectCount(), 0);
}

} // namespace
