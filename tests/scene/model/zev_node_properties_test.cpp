/*
 * Checks a scene node's properties, defaults and copy behaviour. The property tests walk a node
 * from its first property to its last and compare what they meet with a fixed order, fixed
 * defaults and, for later nodes, the ids and flags of earlier ones. Nodes share one class table,
 * so changing that table between two creations shows what a new node takes from it and what it
 * makes for itself. The remaining tests change a node through its setters and read the result
 * back, covering copies, containers, child names and character links.
 */
#include "node_test_world.h"

#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_property_table.h"
#include "scene/geometry/zev_mesh.h"

#include <string>
#include <vector>

namespace {

// Collects the properties in the order the node hands them out, stopping at the first invalid one.
// The order matters to the callers, which compare by index.
std::vector<ZevProperty> PropertiesOf(const ZevObject& object)
{
    std::vector<ZevProperty> all;
    for (ZevProperty p = object.GetFirstProperty(); p.IsValid(); p = object.GetNextProperty(p))
        all.push_back(p);
    return all;
}

TEST_F(NodeTest, SeventyOneStaticPropertiesInTableOrderWithFourAnimatable)
{
    ZevNode* node = Node("n");
    const std::vector<ZevProperty> all = PropertiesOf(*node);
    // A fatal check, because the lines below index up to 65 and read the last entry, which would
    // go out of bounds on a shorter list.
    ASSERT_EQ(all.size(), 71u);
    EXPECT_EQ(all.front().GetName(), ZevString("QuaternionInterpolate"));
    EXPECT_EQ(all.back().GetName(), ZevString("Visibility Inheritance"));
    EXPECT_EQ(all[1].GetName(), ZevString("RotationOffset"));
    EXPECT_EQ(all[65].GetName(), ZevString("LODBox"));
    std::vector<std::string> animatable;
    for (const ZevProperty& p : all) {
        EXPECT_TRUE(p.GetFlag(ZevPropertyFlags::kStatic)) << p.GetNameAsCStr();
        if (p.GetFlag(ZevPropertyFlags::kAnimatable))
            animatable.push_back(p.GetNameAsCStr());
    }
    // Comparing whole lists checks three things at once: that these four are animatable, that no
    // fifth one is, and that they come in this order.
    EXPECT_EQ(animatable, (std::vector<std::string>{"Lcl Translation", "Lcl Rotation", "Lcl Scaling", "Visibility"}));
}

TEST_F(NodeTest, NewNodeHasTheTableDefaults)
{
    ZevNode* node = Node("n");
    EXPECT_TRUE(SameXYZ(node->LclScaling.Get(), 1, 1, 1));
    EXPECT_TRUE(SameXYZ(node->GeometricScaling.Get(), 1, 1, 1));
    EXPECT_TRUE(SameXYZ(node->ScalingMax.Get(), 1, 1, 1));
    EXPECT_TRUE(SameXYZ(node->ScalingMin.Get(), 0, 0, 0));
    EXPECT_EQ(node->AxisLen.Get(), 10.0);
    EXPECT_EQ(node->DefaultAttributeIndex.Get(), -1);
    EXPECT_EQ(node->Visibility.Get(), 1.0);
    EXPECT_TRUE(node->Show.Get());
    EXPECT_TRUE(node->VisibilityInheritance.Get());
    // The modes are compared as plain numbers. The copy test sets 5 and 2, which differ from these
    // defaults, so a copy that kept its own defaults would fail there.
    EXPECT_EQ(node->GetShadingMode(), 3);
    EXPECT_EQ(node->GetCullingMode(), 0);
    EXPECT_EQ(node->LookAtProperty.GetSrcObjectCount(), 0);
    EXPECT_STREQ(node->GetTypeName(), "Null");
    // Fatal, so that the string at index 0 is not read from an empty list.
    ASSERT_EQ(node->GetTypeFlags().GetCount(), 1);
    EXPECT_STREQ(node->GetTypeFlags().GetStringAt(0), "Null");
}

TEST_F(NodeTest, SecondNodeReusesTheClassTable)
{
    ZevNode* first = Node("a");
    // Set before the second node exists. Had the 4.0 landed in the shared table, the second node
    // would read it below instead of 10.0.
    first->AxisLen.Set(4.0);
    ZevNode* second = Node("b");
    // Still 71: the second node finds the existing entries and does not add its own beside them.
    EXPECT_EQ(PropertiesOf(*second).size(), 71u);
    EXPECT_EQ(second->AxisLen.Get(), 10.0);
    // Enum entries added once more for the second node would show here as a larger count, such as
    // 10 instead of 5.
    EXPECT_EQ(second->QuaternionInterpolate.GetEnumCount(), 5);
    EXPECT_EQ(second->RotationOrder.GetEnumCount(), 7);
    EXPECT_EQ(second->InheritType.GetEnumCount(), 3);
    EXPECT_STREQ(second->RotationOrder.GetEnumValue(6), "Spheric XYZ");
    EXPECT_STREQ(second->InheritType.GetEnumValue(2), "Rrs");
}

// From the third node on, the lookups repeat the second's: each node must
// still get the class table as it is at the time.
TEST_F(NodeTest, LaterNodesSeeTheClassTableAsItIsNow)
{
    ZevNode* first = Node("a");
    ZevNode* second = Node("b");
    ZevNode* third = Node("c");
    // Both lists are taken before the class table is changed further down, so the loop compares
    // two nodes built from the same state.
    const std::vector<ZevProperty> seconds = PropertiesOf(*second);
    const std::vector<ZevProperty> thirds = PropertiesOf(*third);
    ASSERT_EQ(thirds.size(), seconds.size());
    for (size_t i = 0; i < thirds.size(); ++i) {
        SCOPED_TRACE(seconds[i].GetNameAsCStr());
        EXPECT_STREQ(thirds[i].GetNameAsCStr(), seconds[i].GetNameAsCStr());
        // Equal ids mean that both nodes reach a property through the same entry number, which
        // holds only while neither has made an entry of its own.
        EXPECT_EQ(thirds[i].GetHandle().GetId(), seconds[i].GetHandle().GetId());
        EXPECT_EQ(thirds[i].GetFlags(), seconds[i].GetFlags());
        EXPECT_EQ(thirds[i].GetValueInheritType(), seconds[i].GetValueInheritType());
    }
    // The third node's own table is empty: everything the loop found for it came from the class
    // table.
    EXPECT_EQ(third->GetRootProperty().GetHandle().GetTable()->GetOwnEntryCount(), 0);

    // The ids are read from the first node but used on the class table itself, so the two changes
    // below reach beyond that node. They must come before the fourth node is made, which is the
    // one that has to notice them.
    ZevPropertyTable* classTable = first->GetClassId().GetClassRootProperty()->GetTable();
    const int freezeId = first->Freeze.GetHandle().GetId();
    const int axisLenId = first->AxisLen.GetHandle().GetId();
    // Two different gaps are made: one property is gone from the class table, the other is still
    // there but without its static flag.
    ASSERT_TRUE(ZevPropertyHandle(classTable, freezeId).Destroy());
    ASSERT_TRUE(classTable->SetFlag(axisLenId, ZevPropertyFlags::kStatic, false));
    ZevNode* fourth = Node("d");
    ASSERT_TRUE(fourth->Freeze.IsValid());
    EXPECT_STREQ(fourth->Freeze.GetNameAsCStr(), "Freeze");
    EXPECT_NE(fourth->Freeze.GetHandle().GetId(), freezeId) << "made again, on the node";
    EXPECT_TRUE(fourth->Freeze.GetFlag(ZevPropertyFlags::kStatic));
    // Only the flag was missing, so the entry is still found in the class table and keeps its id,
    // unlike the destroyed one.
    EXPECT_EQ(fourth->AxisLen.GetHandle().GetId(), axisLenId);
    EXPECT_TRUE(fourth->AxisLen.GetFlag(ZevPropertyFlags::kStatic)) << "the static flag set on the node itself";
    EXPECT_EQ(fourth->AxisLen.Get(), 10.0);
    // A property that was not touched must still lead to its own entry, even though another entry
    // of the table is gone.
    EXPECT_STREQ(fourth->LclScaling.GetNameAsCStr(), "Lcl Scaling");
}

TEST_F(NodeTest, TypeNameFollowsTheDefaultAttribute)
{
    ZevNode* node = Node("n");
    ZevMesh* mesh = Make<ZevMesh>("m");
    ASSERT_TRUE(node->AddNodeAttribute(mesh));
    EXPECT_STREQ(node->GetTypeName(), mesh->GetTypeName());
    // Without this line the comparison above would also pass if both names were "Null".
    EXPECT_STRNE(node->GetTypeName(), "Null");
}

TEST_F(NodeTest, CopyTakesValuesAndPivotsButNoRelations)
{
    ZevNode* source = Node("source");
    ZevNode* child = Node("child");
    ZevNode* target = Node("target");
    ZevNodeAttribute* attribute = Make<ZevNodeAttribute>("attr");
    source->AddChild(child);
    source->AddNodeAttribute(attribute);
    source->SetTarget(target);
    // The values set from here on differ from a new node's defaults where the tests above pin
    // them: visibility 1.0, shading mode 3 and culling mode 0. A value that the copy skipped
    // therefore shows.
    source->SetVisibility(false);
    source->SetShadingMode(5);
    source->SetCullingMode(2);
    source->SetRotationPivot(0, ZevVector4(1, 2, 3));
    source->SetScalingOffset(1, ZevVector4(4, 5, 6));
    source->SetQuaternionInterpolation(0, 3);
    source->SetPostTargetRotation(ZevVector4(7, 8, 9));
    source->GetRotationLimits().SetActive(true);
    source->LclTranslation.Set(ZevDouble3(1, 1, 1));
    source->AddCharacterLink(target, 0, 1, 2);

    ZevNode* copy = Node("copy");
    copy->Copy(*source);
    // The copy was created under another name, so the name is taken over together with the values.
    EXPECT_STREQ(copy->GetName(), "source");
    EXPECT_EQ(copy->GetChildCount(), 0);
    EXPECT_EQ(copy->GetNodeAttributeCount(), 0);
    EXPECT_EQ(copy->GetCharacterLinkCount(), 0);
    EXPECT_FALSE(copy->GetVisibility());
    EXPECT_EQ(copy->GetShadingMode(), 5);
    EXPECT_EQ(copy->GetCullingMode(), 2);
    EXPECT_TRUE(SameXYZ(copy->GetRotationPivot(0), 1, 2, 3));
    // The pivot is read a second time through the transform data, since a copy that updated just
    // one of the two places would leave the node inconsistent.
    EXPECT_TRUE(SameXYZ(copy->GetTransformData().GetRPivot(), 1, 2, 3));
    EXPECT_TRUE(SameXYZ(copy->GetScalingOffset(1), 4, 5, 6));
    EXPECT_EQ(copy->GetQuaternionInterpolation(0), 3);
    EXPECT_TRUE(SameXYZ(copy->GetPostTargetRotation(), 7, 8, 9));
    EXPECT_TRUE(copy->GetRotationLimits().GetActive());
    EXPECT_TRUE(SameXYZ(copy->LclTranslation.Get(), 1, 1, 1));
    // The source keeps its relations.
    EXPECT_EQ(source->GetChildCount(), 1);
    EXPECT_EQ(source->GetNodeAttributeCount(), 1);
    // The copy must read from the source without taking its child, attribute or target away.
    EXPECT_EQ(source->GetTarget(), target);
}

// Both refused copies leave the name and the shading mode alone. The other object is called "a",
// so a copy that took the name before comparing classes would show.
TEST_F(NodeTest, CopyFromItselfOrAnotherClassChangesNothing)
{
    ZevNode* node = Node("n");
    node->SetShadingMode(1);
    node->Copy(*node);
    ZevNodeAttribute* other = Make<ZevNodeAttribute>("a");
    node->Copy(*other);
    EXPECT_STREQ(node->GetName(), "n");
    EXPECT_EQ(node->GetShadingMode(), 1);
}

TEST_F(NodeTest, CreateInContainerConnectsOrGivesNull)
{
    ZevNode* container = Node("c");
    // The cast makes the argument a plain object pointer, so the form of Create that takes a
    // container is chosen. The null further down needs it as well, as a bare nullptr has no object
    // type.
    ZevNode* inside = ZevNode::Create(static_cast<ZevObject*>(container), "in");
    ASSERT_NE(inside, nullptr);
    // Being in the container means being a source of its root property.
    EXPECT_TRUE(container->GetRootProperty().IsConnectedSrcObject(inside));
    EXPECT_EQ(ZevNode::Create(static_cast<ZevObject*>(nullptr), "x"), nullptr);
}

TEST_F(NodeTest, ChildNamesAreOwnedCopies)
{
    ZevNode* node = Node("n");
    EXPECT_EQ(node->AddChildName("first"), 0);
    EXPECT_EQ(node->AddChildName("second"), 1);
    EXPECT_EQ(node->GetChildNameCount(), 2);
    EXPECT_STREQ(node->GetChildName(1), "second");
    // With two names the valid indices are 0 and 1. The count itself and -1 both give null instead
    // of reading outside the list.
    EXPECT_EQ(node->GetChildName(2), nullptr);
    EXPECT_EQ(node->GetChildName(-1), nullptr);
}

TEST_F(NodeTest, CharacterLinksAreFoundAndRemovedFirstFirst)
{
    ZevNode* node = Node("n");
    ZevNode* character = Node("character");
    EXPECT_EQ(node->AddCharacterLink(character, 1, 2, 3), 0);
    EXPECT_EQ(node->AddCharacterLink(character, 0, 5, 0), 1);
    // An equal link is stored a second time under a new index and not merged with the one at 0.
    EXPECT_EQ(node->AddCharacterLink(character, 1, 2, 3), 2);
    EXPECT_EQ(node->FindCharacterLink(character, 0, 5, 0), 1);
    EXPECT_EQ(node->FindCharacterLink(nullptr, 0, 5, 0), -1);
    // The result is the index the link had. Of the two equal links at 0 and 2 the first goes, and
    // the later ones move down by one.
    EXPECT_EQ(node->RemoveCharacterLink(character, 1, 2, 3), 0);
    ASSERT_EQ(node->GetCharacterLinkCount(), 2);
    ZevObject* who = nullptr;
    int type = -1, index = -1, sub = -1;
    // After the removal, index 1 holds the link that was added third, so the values 1, 2, 3 are
    // expected again.
    ASSERT_TRUE(node->GetCharacterLink(1, &who, &type, &index, &sub));
    EXPECT_EQ(who, character);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(sub, 3);
    EXPECT_FALSE(node->GetCharacterLink(2, &who, &type, &index, &sub));
    // Index 0 is valid here, so the refusal comes from the null output pointer alone.
    EXPECT_FALSE(node->GetCharacterLink(0, nullptr, &type, &index, &sub));
    EXPECT_EQ(node->RemoveCharacterLink(character, 9, 9, 9), -1);
}

} // namespace
