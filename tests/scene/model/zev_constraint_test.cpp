/*
 * Checks constraints through the properties and connections that hold their state. A source is a
 * connected node, while its weight and offsets are separate properties on the constraint, named
 * after the node, so the two can get out of step: removing the source leaves its weight behind.
 * Other tests fix the type numbers and defaults, the replacing of the constrained object, and what
 * a single chain IK constraint shows through its base class.
 */
#include "node_test_world.h"

#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"

#include <string>

namespace {

using ConstraintTest = NodeTest;

// The numbers are fixed one by one, so a new kind must not shift those already in use. The plain
// base answers 0, and a character counts as a constraint too, with 7.
TEST_F(ConstraintTest, EveryKindAnswersItsType)
{
    EXPECT_EQ(Make<ZevConstraint>("c")->GetConstraintType(), 0);
    EXPECT_EQ(Make<ZevConstraintPosition>("c")->GetConstraintType(), 1);
    EXPECT_EQ(Make<ZevConstraintRotation>("c")->GetConstraintType(), 2);
    EXPECT_EQ(Make<ZevConstraintScale>("c")->GetConstraintType(), 3);
    EXPECT_EQ(Make<ZevConstraintParent>("c")->GetConstraintType(), 4);
    EXPECT_EQ(Make<ZevConstraintSingleChainIK>("c")->GetConstraintType(), 5);
    EXPECT_EQ(Make<ZevConstraintAim>("c")->GetConstraintType(), 6);
    EXPECT_EQ(Make<ZevCharacter>("c")->GetConstraintType(), 7);
    EXPECT_EQ(Make<ZevConstraintCustom>("c")->GetConstraintType(), 8);
}

TEST_F(ConstraintTest, AimAndParentDefaults)
{
    ZevConstraintAim* aim = Make<ZevConstraintAim>("aim");
    EXPECT_EQ(aim->WorldUpType.Get(), 4);
    EXPECT_TRUE(SameXYZ(aim->WorldUpVector.Get(), 0, 1, 0));
    EXPECT_TRUE(SameXYZ(aim->UpVector.Get(), 0, 1, 0));
    EXPECT_TRUE(SameXYZ(aim->AimVector.Get(), 1, 0, 0));
    EXPECT_EQ(aim->Weight.Get(), 100.0);
    EXPECT_TRUE(aim->Weight.GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_TRUE(aim->Active.Get());
    EXPECT_FALSE(aim->Lock.Get());

    ZevConstraintParent* parent = Make<ZevConstraintParent>("parent");
    EXPECT_TRUE(parent->AffectTranslationX.Get() && parent->AffectTranslationZ.Get());
    EXPECT_TRUE(parent->AffectRotationY.Get());
    // The operands are joined with or, so a single scaling axis that is on by default fails the
    // check. Translation and rotation start on, scaling starts off.
    EXPECT_FALSE(parent->AffectScalingX.Get() || parent->AffectScalingY.Get() || parent->AffectScalingZ.Get());
}

TEST_F(ConstraintTest, SourceWeightsAreOnePropertyPerSource)
{
    ZevConstraintPosition* position = Make<ZevConstraintPosition>("p");
    ZevNode* a = Node("A");
    ZevNode* b = Node("B");
    // Adding the source also creates the property "A.Weight" on the constraint, built from the
    // node's name, and GetSourceWeight agrees with it.
    position->AddConstraintSource(a, 50.0);
    ASSERT_TRUE(position->FindProperty("A.Weight").IsValid());
    EXPECT_EQ(position->FindProperty("A.Weight").Get<double>(), 50.0);
    EXPECT_EQ(position->GetSourceWeight(a), 50.0);
    // b is not a source yet, and a node without a weight property reads as 100, as does null. The
    // value therefore does not tell whether a node is a source.
    EXPECT_EQ(position->GetSourceWeight(b), 100.0);
    EXPECT_EQ(position->GetSourceWeight(nullptr), 100.0);
    EXPECT_EQ(position->GetConstraintSourceCount(), 1);
    EXPECT_EQ(position->GetConstraintSource(0), a);
    EXPECT_EQ(position->GetConstraintSource(1), nullptr);

    // Adding the same node again rewrites its weight from 50 to 25 and must not create a second
    // property of the same name, which the loop below would count as 2.
    position->AddConstraintSource(a, 25.0);
    EXPECT_EQ(position->GetSourceWeight(a), 25.0);
    int weights = 0;
    for (ZevProperty p = position->GetFirstProperty(); p.IsValid(); p = position->GetNextProperty(p))
        weights += std::string(p.GetNameAsCStr()) == "A.Weight";
    EXPECT_EQ(weights, 1);

    EXPECT_FALSE(position->RemoveConstraintSource(nullptr));
    EXPECT_TRUE(position->RemoveConstraintSource(a));
    // b was never added, yet removing it reports success. Only null is refused, so the result does
    // not say that a source was there.
    EXPECT_TRUE(position->RemoveConstraintSource(b));
    EXPECT_EQ(position->GetConstraintSourceCount(), 0);
    // The weight property outlives the connection: with no sources left, a still reads 25 and not
    // the default 100.
    EXPECT_EQ(position->GetSourceWeight(a), 25.0);
}

TEST_F(ConstraintTest, ParentOffsetsPerSource)
{
    ZevConstraintParent* parent = Make<ZevConstraintParent>("p");
    ZevNode* a = Node("A");
    parent->AddConstraintSource(a, 100.0);
    ASSERT_TRUE(parent->FindProperty("A.Offset T").IsValid());
    ASSERT_TRUE(parent->FindProperty("A.Offset R").IsValid());
    EXPECT_TRUE(SameXYZ(parent->FindProperty("A.Offset R").Get<ZevDouble3>(), 0, 0, 0));
    // The offset property holds three doubles, and the fourth component reads back as 1.
    parent->SetRotationOffset(a, ZevVector4(10, 20, 30, 1));
    const ZevVector4 rotation = parent->GetRotationOffset(a);
    EXPECT_TRUE(SameXYZ(rotation, 10, 20, 30));
    EXPECT_EQ(rotation[3], 1.0);
    EXPECT_TRUE(SameXYZ(parent->GetTranslationOffset(a), 0, 0, 0));
    // A node that is no source gets a zero offset, again with 1 as fourth component, and not an
    // error.
    const ZevVector4 none = parent->GetTranslationOffset(Node("never"));
    EXPECT_TRUE(SameXYZ(none, 0, 0, 0));
    EXPECT_EQ(none[3], 1.0);
}

TEST_F(ConstraintTest, IkSourcesAreHiddenFromTheBase)
{
    ZevConstraintSingleChainIK* ik = Make<ZevConstraintSingleChainIK>("ik");
    ik->AddConstraintSource(Node("pole1"), 100.0);
    ik->AddConstraintSource(Node("pole2"), 100.0);
    // The same object answers 0 sources through a ZevConstraint reference and 2 through its own
    // type. Code that walks constraints by their base must not read 0 as having no poles.
    const ZevConstraint& base = *ik;
    EXPECT_EQ(base.GetConstraintSourceCount(), 0);
    EXPECT_EQ(base.GetConstrainedObject(), nullptr);
    EXPECT_EQ(ik->GetConstraintSourceCount(), 2);
    ZevNode* joint = Node("joint");
    EXPECT_TRUE(ik->SetFirstJointObject(joint));
    EXPECT_EQ(ik->GetFirstJointObject(), joint);
}

TEST_F(ConstraintTest, SettingTheConstrainedObjectReplacesIt)
{
    ZevConstraintAim* aim = Make<ZevConstraintAim>("aim");
    ZevNode* first = Node("first");
    ZevNode* second = Node("second");
    EXPECT_TRUE(aim->SetConstrainedObject(first));
    EXPECT_TRUE(aim->SetConstrainedObject(second));
    // The property is counted as well as read, since an added second connection could otherwise
    // hide behind the getter.
    EXPECT_EQ(aim->ConstrainedObject.GetSrcObjectCount(), 1);
    EXPECT_EQ(aim->GetConstrainedObject(), second);
    // Passing null returns false but still takes effect: the former object is disconnected.
    EXPECT_FALSE(aim->SetConstrainedObject(nullptr));
    EXPECT_EQ(aim->GetConstrainedObject(), nullptr);
}

} // namespace
