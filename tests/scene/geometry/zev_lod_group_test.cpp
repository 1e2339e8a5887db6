/*
 * Checks the thresholds and display levels of a level-of-detail group. Both lists are kept as
 * child properties named Level0, Level1 and so on, under the Thresholds and DisplayLevels
 * properties. A threshold is given as a distance or a plain number, and the
 * ThresholdsUsedAsPercentage switch decides which of the two is accepted. Indices must stay
 * without gaps, because the count decides which index is valid.
 */
#include "shading_test_world.h"

#include "scene/core/zev_data_type.h"
#include "scene/geometry/zev_lod_group.h"

namespace {

class LODGroupTest : public ShadingTest {
protected:
    // A distance in a unit with scale factor 1.0, the same unit percentages are stored in.
    static ZevDistance Cm(float value) { return ZevDistance(value, ZevSystemUnit(1.0, 1.0)); }
};

TEST_F(LODGroupTest, ANewGroupIsEmpty)
{
    ZevLODGroup* group = Make<ZevLODGroup>("lod");
    EXPECT_EQ(group->GetAttributeType(), 18);
    EXPECT_STREQ(group->GetTypeFlags().GetStringAt(0), "LodGroup");
    EXPECT_EQ(group->GetNumThresholds(), 0);
    EXPECT_EQ(group->GetNumDisplayLevels(), 0);
    ZevDistance distance;
    EXPECT_FALSE(group->GetThreshold(0, distance));
    EXPECT_EQ(group->MinDistance.Get(), -100.0);
    EXPECT_EQ(group->MaxDistance.Get(), 100.0);
    EXPECT_FALSE(group->FindProperty("Thresholds").GetFlag(ZevPropertyFlags::kStatic));
}

TEST_F(LODGroupTest, DistanceThresholdsAreLevelChildren)
{
    ZevLODGroup* group = Make<ZevLODGroup>("lod");
    for (float value : {10.0f, 50.0f, 200.0f})
        ASSERT_TRUE(group->AddThreshold(Cm(value)));
    EXPECT_EQ(group->GetNumThresholds(), 3);
    // The path joins parent and child names with a bar, and numbering starts at 0, so Level1 is
    // the second threshold, 50.
    const ZevProperty second = group->FindPropertyHierarchical("Thresholds|Level1");
    ASSERT_TRUE(second.IsValid());
    EXPECT_STREQ(second.GetPropertyDataType().GetName(), "Distance");
    EXPECT_EQ(second.Get<ZevDistance>().GetValue(), 50.0f);
    EXPECT_TRUE(group->FindPropertyHierarchical("Thresholds|Level2").IsValid());

    // With three thresholds, index 5 would leave a gap. The call is refused and must not leave a
    // stray child behind.
    EXPECT_FALSE(group->SetThreshold(5, Cm(1.0f)));
    EXPECT_FALSE(group->FindPropertyHierarchical("Thresholds|Level5").IsValid());
    EXPECT_FALSE(group->SetThreshold(-1, Cm(1.0f)));
    // An index equal to the count is allowed and appends, taking the count from 3 to 4.
    EXPECT_TRUE(group->SetThreshold(3, Cm(400.0f)));
    EXPECT_EQ(group->GetNumThresholds(), 4);
    double number = 0.0;
    EXPECT_FALSE(group->AddThreshold(30.0));
    // The plain number form reports failure while the group works in distances, yet it still
    // writes the stored 10 to the output. Callers have to check the result, not the value.
    EXPECT_FALSE(group->GetThreshold(0, number));
    EXPECT_EQ(number, 10.0);
}

TEST_F(LODGroupTest, PercentagesAreStoredAsCentimetres)
{
    ZevLODGroup* group = Make<ZevLODGroup>("lod");
    group->ThresholdsUsedAsPercentage.Set(true);
    // With percentages switched on the roles are reversed: distances are refused and plain numbers
    // accepted.
    EXPECT_FALSE(group->AddThreshold(Cm(10.0f)));
    ASSERT_TRUE(group->AddThreshold(30.0));
    double number = 0.0;
    EXPECT_TRUE(group->GetThreshold(0, number));
    EXPECT_EQ(number, 30.0);
    ZevDistance distance;
    EXPECT_FALSE(group->GetThreshold(0, distance));
    // The 30 percent comes back as a distance of 30, again written despite the false result.
    EXPECT_EQ(distance.GetValue(), 30.0f);
    EXPECT_EQ(distance.GetUnit().GetScaleFactor(), 1.0);
}

TEST_F(LODGroupTest, DisplayLevels)
{
    ZevLODGroup* group = Make<ZevLODGroup>("lod");
    ASSERT_TRUE(group->AddDisplayLevel(2));
    ASSERT_TRUE(group->AddDisplayLevel(0));
    // Two levels exist, so 2 would be the highest index that can be set. 4 is refused.
    EXPECT_FALSE(group->SetDisplayLevel(4, 1));
    int value = -1;
    EXPECT_TRUE(group->GetDisplayLevel(0, value));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(group->GetDisplayLevel(2, value));
    EXPECT_FALSE(group->GetDisplayLevel(-1, value));
    EXPECT_STREQ(group->FindPropertyHierarchical("DisplayLevels|Level1").GetPropertyDataType().GetName(), "Enum");
}

TEST_F(LODGroupTest, ChildrenMadeElsewhereAreCountedOnFirstUse)
{
    ZevLODGroup* group = Make<ZevLODGroup>("lod");
    ZevProperty thresholds = group->FindProperty("Thresholds");
    // The children are created directly under the parent property, without AddThreshold, so the
    // group has to find them by looking. The count is not asked for until both exist.
    for (const char* name : {"Level0", "Level1"}) {
        ZevProperty child =
            ZevProperty::Create(thresholds, ZevGetBuiltInDataType(ZevBuiltInDataType::Distance), name, "", true);
        child.Set(Cm(5.0f));
    }
    EXPECT_EQ(group->GetNumThresholds(), 2);
    ZevDistance distance;
    EXPECT_TRUE(group->GetThreshold(1, distance));
}

TEST_F(LODGroupTest, ACopyOwnsItsOwnLevels)
{
    ZevLODGroup* source = Make<ZevLODGroup>("lod");
    source->AddThreshold(Cm(10.0f));
    source->AddThreshold(Cm(20.0f));
    source->AddDisplayLevel(1);
    ZevLODGroup* copy = Make<ZevLODGroup>("copy");
    for (float value : {1.0f, 2.0f, 3.0f})
        copy->AddThreshold(Cm(value));
    // The target starts with three thresholds and ends with the source's two, so copying replaces
    // the list and drops the surplus level.
    copy->Copy(*source);
    EXPECT_EQ(copy->GetNumThresholds(), 2);
    EXPECT_EQ(copy->GetNumDisplayLevels(), 1);
    // The source is destroyed before the copy is read, which would expose any level still tied to
    // it.
    source->Destroy();
    ZevDistance distance;
    ASSERT_TRUE(copy->GetThreshold(1, distance));
    EXPECT_EQ(distance.GetValue(), 20.0f);
    // Adding continues from the copied count, so the new threshold becomes the third.
    EXPECT_TRUE(copy->AddThreshold(Cm(30.0f)));
    EXPECT_EQ(copy->GetNumThresholds(), 3);
}

} // namespace
