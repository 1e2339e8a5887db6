// The time-warp registration of a take's "TimeWarps" entries, and the
// progress step before an object's property block.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/animation/curvenode/kfcurve_node_time_warp_registry.h"
#include "scene/animation/zev_anim_curve_kfcurve.h"
#include "scene/core/zev_memory_field_file.h"
#include "scene/core/zev_progress.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "tests/scene/animation/curvenode/curve_node_test_support.h"

// Drives the ZEV 6 reader's time-warp registration and property-block reading directly, on curve
// nodes and in-memory field files built by the tests rather than on a saved scene. Registration
// fills two maps under one key, the first with the curve node and the second with the scene curve
// that takes its keys. The progress tests write a block of one property, read it into a new
// generic node and compare what a reporter with a total of 4 shows afterwards.
class Zev6TimeWarpTest : public Zev6Test {};

TEST_F(Zev6TimeWarpTest, TheSceneCurveTakesOverTheNodesKeys)
{
    CurveNodePtr node(KeyedLeaf("Warp", {{0.0, 0.0f}, {2.0, 4.0f}}));
    // Fetched before the call, because registration leaves the node without a curve. Comparing
    // this pointer later shows that the keys were handed over, not copied.
    KFCurve* keys = node->GetCurve();
    ZevSortedPointerMap curveNodes;
    ZevSortedPointerMap curves;

    // A negative id is kept as its 32 bits, as the time-warp registry keys it.
    Zev6FileReader::RegisterTimeWarp(-3, node.get(), curveNodes, curves, scene);

    // As 32 bits, -3 is 0xFFFFFFFD, or 4294967293. A key sign-extended to 64 bits would be a
    // different number, and both lookups below would miss.
    const uint64_t key = KFCurveNodeTimeWarpRegistry::KeyOf(-3);
    EXPECT_EQ(curveNodes.Find(key), node.get());
    auto* curve = static_cast<ZevAnimCurve*>(curves.Find(key));
    ASSERT_NE(curve, nullptr);
    EXPECT_STREQ(curve->GetName(), "Warp");
    EXPECT_EQ(scene->GetSrcObjectCount<ZevAnimCurve>(), 1);
    // One owner of the keys: the scene curve, the node keeps none.
    ASSERT_TRUE(ZevIsOf(curve, ZevAnimCurveKFCurve::ClassId));
    EXPECT_EQ(curve->GetKFCurve(), keys);
    EXPECT_EQ(node->GetCurve(), nullptr);
    EXPECT_EQ(curve->KeyGetCount(), 2);
    EXPECT_FLOAT_EQ(curve->KeyGetValue(1), 4.0f);
}

TEST_F(Zev6TimeWarpTest, EachEntryGetsItsOwnCurveUnderItsId)
{
    CurveNodePtr first(KeyedLeaf("Slow", {{0.0, 0.0f}}));
    CurveNodePtr second(KeyedLeaf("Fast", {{0.0, 1.0f}, {1.0, 2.0f}, {2.0, 5.0f}}));
    ZevSortedPointerMap curveNodes;
    ZevSortedPointerMap curves;
    // The ids go in as 7 and then 2, and the curves hold one and three keys, so a mix-up of
    // entries shows in the names and key counts below.
    Zev6FileReader::RegisterTimeWarp(7, first.get(), curveNodes, curves, scene);
    Zev6FileReader::RegisterTimeWarp(2, second.get(), curveNodes, curves, scene);

    EXPECT_EQ(curveNodes.GetCount(), 2);
    EXPECT_EQ(curveNodes.Find(2), second.get());
    auto* slow = static_cast<ZevAnimCurve*>(curves.Find(7));
    auto* fast = static_cast<ZevAnimCurve*>(curves.Find(2));
    ASSERT_NE(slow, nullptr);
    ASSERT_NE(fast, nullptr);
    EXPECT_STREQ(slow->GetName(), "Slow");
    EXPECT_EQ(slow->KeyGetCount(), 1);
    EXPECT_STREQ(fast->GetName(), "Fast");
    EXPECT_EQ(fast->KeyGetCount(), 3);
}

namespace {

// A "Properties60" block with one user property "speed" of value 3.
void WriteZev6ProgressTestBlock(ZevFieldFile& file)
{
    file.FieldWriteBegin("Properties60");
    file.FieldWriteBlockBegin();
    file.FieldWriteBegin("Property");
    file.FieldWriteString("speed");
    file.FieldWriteString("double");
    file.FieldWriteString("U");
    file.FieldWriteDouble(3.0);
    file.FieldWriteEnd();
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

} // namespace

class Zev6ObjectPropertiesProgressTest : public Zev6Test {
protected:
    // Reads the block into a new object named "Gear"; the progress made.
    float ReadWithProgress(bool suppressed, bool withReporter, ZevString& label)
    {
        // The same field file is written and then read back, with no close or reopen between.
        ZevMemoryFieldFile file;
        WriteZev6ProgressTestBlock(file);
        ZevProgressReporter progress;
        // With a total of 4, one step is 1/4, which the reporter gives as 25 percent.
        progress.SetTotal(4.0f);
        Zev6FileReader reader(*manager, nullptr, 0, readStatus);
        if (withReporter)
            reader.SetProgressHandler(&progress);
        reader.SetProgressSuppressed(suppressed);
        ZevGenericNode* gear = ZevGenericNode::Create(manager, "Gear");
        reader.ReadObjectProperties(gear, file, true);
        // The block is read whatever the progress does.
        const ZevProperty speed = gear->FindProperty("speed");
        // EXPECT and not ASSERT: a fatal gtest assertion returns without a value, which does not
        // compile in a function returning float.
        EXPECT_TRUE(speed.IsValid());
        EXPECT_EQ(speed.Get<double>(), 3.0);
        return progress.GetProgress(&label);
    }
};

TEST_F(Zev6ObjectPropertiesProgressTest, OneStepLabelledWithTheObjectsName)
{
    ZevString label;
    EXPECT_FLOAT_EQ(ReadWithProgress(false, true, label), 25.0f);
    EXPECT_STREQ(label.Buffer(), "Gear");
}

TEST_F(Zev6ObjectPropertiesProgressTest, NoStepWhileSuppressedOrWithoutReporter)
{
    ZevString label;
    // A new reader starts suppressed: only its read driver lifts that.
    EXPECT_FLOAT_EQ(ReadWithProgress(true, true, label), 0.0f);
    EXPECT_STREQ(label.Buffer(), "");
    // The reporter exists but is not handed to the reader, so 0 is certain here; the run shows
    // that unsuppressed reading still works with no handler set.
    EXPECT_FLOAT_EQ(ReadWithProgress(false, false, label), 0.0f);
}

TEST_F(Zev6ObjectPropertiesProgressTest, ANewReaderMakesNoStep)
{
    ZevMemoryFieldFile file;
    WriteZev6ProgressTestBlock(file);
    ZevProgressReporter progress;
    progress.SetTotal(4.0f);
    Zev6FileReader reader(*manager, nullptr, 0, readStatus);
    // A handler is set and SetProgressSuppressed is left uncalled, so a result of 0 can only come
    // from the reader's starting state, not from a missing reporter.
    reader.SetProgressHandler(&progress);
    reader.ReadObjectProperties(ZevGenericNode::Create(manager, "Gear"), file, true);
    EXPECT_FLOAT_EQ(progress.GetPercent(), 0.0f);
}
