// The layer merge of curve nodes: sampling, the flags, the reference
// solve, stepped layers, key-time curves with their tangent fix and
// refinement, the settings and the time-warp registry.

#include "tests/scene/animation/curvenode/curve_node_test_support.h"

#include "scene/animation/curvenode/kfcurve_node_merge.h"
#include "scene/animation/curvenode/kfcurve_node_merge_settings.h"
#include "scene/animation/curvenode/kfcurve_node_time_warp_registry.h"
#include "scene/animation/kfcurve_unroll_defaults.h"
#include "scene/core/zev_sorted_map.h"

#include <thread>
#include <vector>

namespace {

// Builds small layered curve nodes, merges their layers in different ways and checks the keys and
// values that result. Most merge tests follow one path: LayeredLeaf or hand-placed keys make the
// chain, MergeLayers samples or re-keys it, and the result is read either from one layer's own
// curve or as the total over all layers. Further tests run the tangent fix, the key refinement and
// the steps after a merge directly on prepared nodes. The merge settings and the time-warp map
// outlive a single call, so the tests that change them put them back before they end.
constexpr int64_t kMergeFrame = 1539538600;

// A layered leaf: base (layer 0) and layers 1.. of the given type, each
// curve keyed at the given seconds with one value per layer.
CurveNodePtr LayeredLeaf(int layerType, const std::vector<double>& seconds, const std::vector<float>& values)
{
    // The number of values decides the number of layers. An empty list of seconds leaves every
    // curve without keys, and the values then only count layers.
    CurveNodePtr base(KFCurveNode::Create("T", KFCurveNodeTypes::Number, layerType));
    base->SetCurve(KFCurve::Create(), true);
    // Starts at 1 because the node just created is itself layer 0. The loop below can then reach
    // every layer, the base included, through FindLayer.
    for (int id = 1; id < static_cast<int>(values.size()); ++id)
        base->EnsureLayer(id);
    for (int id = 0; id < static_cast<int>(values.size()); ++id) {
        KFCurve* curve = base->FindLayer(id)->GetCurve();
        for (double s : seconds)
            AddKey(*curve, s, values[id]);
    }
    return base;
}

double LayeredTotal(KFCurveNode& node, double seconds)
{
    // A Number leaf fills only the first entry. Evaluate on the node combines the layers, whereas
    // MergedLayerValue reads a single layer's curve, so using both tells a changed layer from a
    // changed total.
    double value[4] = {};
    node.Evaluate(value, Sec(seconds));
    return value[0];
}

double MergedLayerValue(KFCurveNode& node, int layerId, double seconds)
{
    // The layer must exist, as the result of FindLayer is used without a check. Tests that remove
    // layers therefore look at GetNextLayer instead.
    return node.FindLayer(layerId)->GetCurve()->Evaluate(Sec(seconds));
}

} // namespace

TEST_F(CurveNodeTest, MergeSamplesTheLayeredTotalOnePastTheStop)
{
    // One key at 0 s is enough, since each curve holds its value after its last key, so the total
    // is 0 + 1 + 2 = 3 at every sample.
    CurveNodePtr node = LayeredLeaf(KFCurveNodeLayerType::Additive, {0.0}, {0.0f, 1.0f, 2.0f});
    ASSERT_TRUE(node->MergeLayers(nullptr, 0, KFCurveNodeMergeFlag::ReplaceTarget, Sec(0.0), Sec(1.0),
                                  ZevTime(kMergeFrame)));
    KFCurve* merged = node->GetCurve();
    // Thirty periods make one second: samples 0 to 30 cover the span with both ends, and sample 31
    // is the one past the stop, which gives 32 keys.
    ASSERT_EQ(merged->KeyGetCount(), 32);
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(merged->KeyGetTime(k).Get(), k * kMergeFrame);
        EXPECT_EQ(merged->KeyGetValue(k), 3.0f);
    }
    // The other layers stay.
    EXPECT_EQ(MergedLayerValue(*node, 2, 0.5), 2.0);
}

TEST_F(CurveNodeTest, MergeCombinesEachLayerByItsOwnType)
{
    // (2 + 3) x 4: the product comes after the sum of the layers before it.
    CurveNodePtr node = LayeredLeaf(KFCurveNodeLayerType::Additive, {0.0}, {2.0f, 3.0f, 4.0f});
    // Only layer 2 becomes a product. If the type of the base were applied to all layers, the
    // result would be 2 + 3 + 4 = 9 instead of 20.
    node->FindLayer(2)->SetLayerType(KFCurveNodeLayerType::Multiplicative);
    CurveNodePtr destination(KeyedLeaf("D", {}));
    // No flag is set, so the result goes to the destination only. Start and stop are equal, which
    // still yields the sample at 0 and the one a period later.
    ASSERT_TRUE(node->MergeLayers(nullptr, 0, 0, Sec(0.0), Sec(0.0), ZevTime(kMergeFrame), destination.get()));
    // One sample at the stop and the first past it.
    ASSERT_EQ(destination->GetCurve()->KeyGetCount(), 2);
    EXPECT_EQ(destination->GetCurve()->KeyGetValue(0), 20.0f);
    // A destination alone leaves the layers as they were.
    EXPECT_EQ(MergedLayerValue(*node, 0, 0.0), 2.0);
}

TEST_F(CurveNodeTest, MergeFlagsTreatTheOtherLayersOfAChain)
{
    // Keys at both ends of the merged span, with the same value at each, keep every layer flat, so
    // the checks at 0.5 s read plain sums.
    const std::vector<double> keys = {0.0, 1.0};
    {
        // Merged into layer 0 by key replacement, the others neutralised:
        // the total is unchanged.
        CurveNodePtr node = LayeredLeaf(KFCurveNodeLayerType::Additive, keys, {1.0f, 2.0f, 4.0f});
        ASSERT_TRUE(node->MergeLayers(nullptr, 0,
                                      KFCurveNodeMergeFlag::MergeIntoTarget | KFCurveNodeMergeFlag::NeutralizeLayers,
                                      Sec(0.0), Sec(1.0), ZevTime(kMergeFrame)));
        EXPECT_NEAR(MergedLayerValue(*node, 0, 0.5), 7.0, 1e-5);
        // Zero is the neutral value of an additive layer. The base now holds 1 + 2 + 4 = 7, and
        // leaving 2 and 4 in the layers would count them twice and give 13.
        EXPECT_NEAR(MergedLayerValue(*node, 1, 0.5), 0.0, 1e-5);
        EXPECT_NEAR(MergedLayerValue(*node, 2, 0.5), 0.0, 1e-5);
        EXPECT_NEAR(LayeredTotal(*node, 0.5), 7.0, 1e-5);
    }
    {
        // The listed layers 1 and 2 are removed once merged into layer 0.
        CurveNodePtr node = LayeredLeaf(KFCurveNodeLayerType::Additive, keys, {1.0f, 2.0f, 4.0f});
        // The target layer 0 is in the list too. It is merged but not removed, as the base still
        // evaluates to 7 afterwards.
        ZevArray<int> all;
        for (int id : {0, 1, 2})
            all.Add(id);
        ASSERT_TRUE(node->MergeLayers(&all, 0,
                                      KFCurveNodeMergeFlag::MergeIntoTarget | KFCurveNodeMergeFlag::RemoveLayers,
                                      Sec(0.0), Sec(1.0), ZevTime(kMergeFrame)));
        EXPECT_EQ(node->GetNextLayer(), nullptr);
        EXPECT_NEAR(LayeredTotal(*node, 0.5), 7.0, 1e-5);
    }
    {
        // Only the listed layers 0 and 1 are summed; layer 2 stays.
        CurveNodePtr node = LayeredLeaf(KFCurveNodeLayerType::Additive, keys, {1.0f, 2.0f, 4.0f});
        ZevArray<int> lower;
        lower.Add(0);
        lower.Add(1);
        ASSERT_TRUE(node->MergeLayers(&lower, 0, KFCurveNodeMergeFlag::ReplaceTarget, Sec(0.0), Sec(1.0),
                                      ZevTime(kMergeFrame)));
        // 1 + 2 = 3 without the 4 of layer 2, which shows that an unlisted layer neither enters
        // the sum nor gets changed.
        EXPECT_NEAR(MergedLayerValue(*node, 0, 0.5), 3.0, 1e-5);
        EXPECT_NEAR(MergedLayerValue(*node, 2, 0.5), 4.0, 1e-5);
    }
}

// With a reference, the merge does not write the total into the target layer. It looks for the
// layer value that makes the whole chain reproduce the reference: the base gives 1 and the
// reference 10, so layer 1 must change from 2 to 9.
TEST_F(CurveNodeTest, MergeWithAReferenceSolvesTheTargetLayer)
{
    CurveNodePtr node = LayeredLeaf(KFCurveNodeLayerType::Additive, {0.0}, {1.0f, 2.0f});
    CurveNodePtr reference(KeyedLeaf("Ref", {{0.0, 10.0f}}));
    ASSERT_TRUE(node->MergeLayers(nullptr, 1, KFCurveNodeMergeFlag::ReplaceTarget, Sec(0.0), Sec(0.5),
                                  ZevTime(kMergeFrame), nullptr, reference.get()));
    EXPECT_NEAR(MergedLayerValue(*node, 1, 0.25), 9.0, 1e-5);
    // Checks the solution from the other side: 1 + 9 evaluates back to the reference value of 10.
    EXPECT_NEAR(LayeredTotal(*node, 0.25), 10.0, 1e-5);
}

TEST_F(CurveNodeTest, MergedRotationsStayContinuousAcrossAHalfTurn)
{
    CurveNodePtr node(KFCurveNode::CreateWithChannels(KFCurveNodeTypes::LclRotation, "R"));
    node->CreateCurves();
    // Z climbs from 160 to 200 degrees and passes 180 at sample 15. An angle folded into the range
    // from -180 to 180 would read about -178.67 instead of 181.33 at sample 16, a jump the step
    // check below would catch.
    AddKey(*node->GetChild(2)->GetCurve(), 0.0, 160.0f);
    AddKey(*node->GetChild(2)->GetCurve(), 1.0, 200.0f);
    // The added layer has no keys, so the motion expected from the merge is that of the base
    // alone.
    node->EnsureLayer(1);
    ASSERT_TRUE(node->MergeLayers(nullptr, 0, KFCurveNodeMergeFlag::ReplaceTarget, Sec(0.0), Sec(1.0),
                                  ZevTime(kMergeFrame)));
    KFCurve* z = node->GetChild(2)->GetCurve();
    ASSERT_EQ(z->KeyGetCount(), 32);
    // Stops at 30, the sample at 1 s. Sample 31 lies past the last source key, where the rotation
    // no longer rises, so its step would not be 40/30.
    for (int k = 1; k <= 30; ++k)
        EXPECT_NEAR(z->KeyGetValue(k) - z->KeyGetValue(k - 1), 40.0 / 30.0, 1e-3) << k;
}

TEST_F(CurveNodeTest, MergeRefusesSpansItCannotSampleAndSamplesNothingBackwards)
{
    CurveNodePtr node = LayeredLeaf(KFCurveNodeLayerType::Additive, {0.0, 1.0}, {1.0f, 2.0f});
    // A zero period never advances, a negative one runs away from the stop, and an infinite stop
    // is never reached. Each must be refused before the target is touched, hence the check that
    // both of its original keys are still there.
    const struct {
        ZevTime start;
        ZevTime stop;
        ZevTime period;
    } refused[] = {
        {Sec(0.0), Sec(1.0), ZevTime(0)},
        {Sec(0.0), Sec(1.0), ZevTime(-kMergeFrame)},
        {Sec(0.0), ZevTime(ZevTime::kInfinite), ZevTime(kMergeFrame)},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(node->MergeLayers(nullptr, 0, KFCurveNodeMergeFlag::ReplaceTarget, c.start, c.stop, c.period));
        EXPECT_EQ(node->GetCurve()->KeyGetCount(), 2);
    }
    // The destination starts with a key so that a count of 0 proves it was cleared. A start after
    // the stop is not an error: the merge succeeds with no samples, and the source keeps its keys.
    CurveNodePtr destination(KeyedLeaf("D", {{0.0, 5.0f}}));
    ASSERT_TRUE(node->MergeLayers(nullptr, 0, 0, Sec(1.0), Sec(0.0), ZevTime(kMergeFrame), destination.get()));
    EXPECT_EQ(destination->GetCurve()->KeyGetCount(), 0);
    EXPECT_EQ(node->GetCurve()->KeyGetCount(), 2);
}

TEST_F(CurveNodeTest, DefaultMergeOfAKeylessNodeKeepsItsStaticTotal)
{
    // Without seconds, the list {5, 2} only creates two layers. The static values have to be set
    // on the curves separately.
    CurveNodePtr node = LayeredLeaf(KFCurveNodeLayerType::Additive, {}, {5.0f, 2.0f});
    node->GetCurve()->SetValue(5.0f);
    node->FindLayer(1)->GetCurve()->SetValue(2.0f);
    ASSERT_TRUE(KFCurveNode::MergeDefaultNode(node.get()));
    // A static total must stay static: 5 + 2 = 7 is stored as the curve's value and no key is
    // added.
    EXPECT_EQ(node->GetCurve()->KeyGetCount(), 0);
    EXPECT_EQ(node->GetCurve()->GetValue(), 7.0f);

    // With keys the span is the node's key span.
    CurveNodePtr keyed = LayeredLeaf(KFCurveNodeLayerType::Additive, {0.0, 2.0}, {1.0f, 2.0f});
    ASSERT_TRUE(KFCurveNode::MergeDefaultNode(keyed.get()));
    // Two seconds give samples 0 to 60 plus one past the stop, so 62 keys, the last of them at
    // index 61.
    EXPECT_EQ(keyed->GetCurve()->KeyGetCount(), 62);
    EXPECT_EQ(keyed->GetCurve()->KeyGetValue(61), 3.0f);
}

TEST_F(CurveNodeTest, KeyBasedMergeKeysOnlyWhereTheLayersAre)
{
    CurveNodePtr node(KFCurveNode::Create("T", KFCurveNodeTypes::Number, KFCurveNodeLayerType::Additive));
    node->SetCurve(KFCurve::Create(), true);
    AddKey(*node->GetCurve(), 0.0, 0.0f);
    AddKey(*node->GetCurve(), 1.0, 10.0f);
    node->EnsureLayer(1);
    // The layer's only key lies between those of the base, so the merged key at 0.5 s can come
    // only from the layer's key time.
    AddKey(*node->FindLayer(1)->GetCurve(), 0.5, 1.0f);
    KFCurveNodeMergeOptions options;
    options.keyBased = true;
    // Sample keeping, refinement and the tangent fix are all switched off, because each could add
    // to or alter the bare set of key times checked here.
    options.keepSamples = false;
    options.refine = false;
    options.fixTangents = false;
    ASSERT_TRUE(node->MergeLayers(nullptr, 0, KFCurveNodeMergeFlag::ReplaceTarget, Sec(0.0), Sec(1.0),
                                  ZevTime(kMergeFrame), nullptr, nullptr, true, &options));
    KFCurve* merged = node->GetCurve();
    ASSERT_EQ(merged->KeyGetCount(), 3);
    const double times[3] = {0.0, 0.5, 1.0};
    // The layer holds 1 everywhere and the base is halfway at 0.5 s: 0 + 1, 5 + 1 and 10 + 1.
    const float values[3] = {1.0f, 6.0f, 11.0f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(merged->KeyGetTime(k), Sec(times[k]));
        EXPECT_NEAR(merged->KeyGetValue(k), values[k], 1e-5);
    }
}

TEST_F(CurveNodeTest, SteppedLayersMergeByKeyTimesWithTheirStepBits)
{
    using Flag = KFCurveKeyFlag;
    CurveNodePtr node(KFCurveNode::Create("T", KFCurveNodeTypes::Number, KFCurveNodeLayerType::Additive));
    node->SetCurve(KFCurve::Create(), true);
    KFCurve* base = node->GetCurve();
    AddKey(*base, 0.0, 1.0f, Flag::Constant);
    AddKey(*base, 0.5, 2.0f, Flag::Constant);
    AddKey(*base, 1.0, 3.0f, Flag::Constant);
    // ConstantNext makes the span after a key take the value of the next key. Base keys 0 and 1
    // carry it, so the base is already 2 at 0.25 s and 3 at 0.75 s.
    base->KeySetConstantMode(0, Flag::ConstantNext);
    base->KeySetConstantMode(1, Flag::ConstantNext);
    node->EnsureLayer(1);
    KFCurve* layer = node->FindLayer(1)->GetCurve();
    AddKey(*layer, 0.0, 10.0f, Flag::Constant);
    AddKey(*layer, 1.0, 20.0f, Flag::Constant);
    layer->KeySetConstantMode(0, Flag::ConstantNext);
    // Taken before the merge, which replaces the base curve they are read from. The totals are 2 +
    // 20 = 22 at 0.25 s, then 3 + 20 = 23 at 0.75 s and 1.5 s.
    std::vector<double> totals;
    for (double s : {0.25, 0.75, 1.5})
        totals.push_back(LayeredTotal(*node, s));

    KFCurveNodeMergeOptions options;
    options.keyBased = true;
    ASSERT_TRUE(node->MergeLayers(nullptr, 0, KFCurveNodeMergeFlag::ReplaceTarget, Sec(0.0), Sec(1.0),
                                  ZevTime(kMergeFrame), nullptr, nullptr, true, &options));
    KFCurve* merged = node->GetCurve();
    // Every curve keyed and stepping on at 0; a lone step at 0.5 becomes two
    // keys 1/120 s apart; plain steps at 1.
    const double times[4] = {0.0, 0.5, 0.5 + 1.0 / 120.0, 1.0};
    // Only the first merged key steps to the next value. The key at 0.5 s supplies the 22 for the
    // span before it, and the plain key 1/120 s later holds 23 from there on.
    const uint32_t modes[4] = {Flag::ConstantNext, 0, 0, 0};
    ASSERT_EQ(merged->KeyGetCount(), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(merged->KeyGetTime(k).GetSeconds(), times[k], 1e-9) << k;
        EXPECT_EQ(merged->KeyGetInterpolation(k), Flag::Constant) << k;
        EXPECT_EQ(merged->KeyGetFlags(k) & Flag::ConstantNext, modes[k]) << k;
    }
    // The merged steps give the layered total between the keys.
    const double at[3] = {0.25, 0.75, 1.5};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(merged->Evaluate(Sec(at[i])), totals[i], 1e-5) << at[i];
}

TEST_F(CurveNodeTest, TangentFixChangesOnlyKeysThatStrayFromTheSamples)
{
    using Flag = KFCurveKeyFlag;
    // The samples rise with slope 2.
    CurveNodePtr sampled(KeyedLeaf("S", {{0.0, 0.0f}, {1.0, 2.0f}, {2.0, 4.0f}}));
    // Each case gives the slope of the middle key before the fix and the tangent mode expected
    // after it. With a tolerance of 0.1, 2.05 is only 0.05 off the sampled slope and stays, while
    // 0 is off by 2 and is replaced.
    const struct {
        float slope;
        uint32_t mode;
    } cases[] = {
        // Within the tolerance: the user tangent stays.
        {2.05f, Flag::TangeantUser},
        {0.0f, Flag::TangeantUserBreak},
    };
    for (const auto& c : cases) {
        CurveNodePtr reduced(KFCurveNode::Create("R", KFCurveNodeTypes::Number));
        reduced->SetCurve(KFCurve::Create(), true);
        KFCurve* curve = reduced->GetCurve();
        // The outer keys already have the sampled slope of 2, so only the middle key can differ
        // from the samples.
        AddUserKey(*curve, 0.0, 0.0f, 2.0f);
        AddUserKey(*curve, 1.0, 2.0f, c.slope);
        AddUserKey(*curve, 2.0, 4.0f, 2.0f);
        KFCurveNode::FixTangents(reduced.get(), sampled.get(), ZevTime(ZevTime::kTicksPerSecond / 120), 0.1);
        EXPECT_EQ(curve->KeyGetTangentMode(1), c.mode);
        // A kept key still has its own slope on both sides, and a fixed one has the sampled slope
        // of 2 on both.
        EXPECT_NEAR(curve->KeyGetLeftDerivative(1), c.mode == Flag::TangeantUser ? c.slope : 2.0f, 1e-3);
        EXPECT_NEAR(curve->KeyGetRightDerivative(1), c.mode == Flag::TangeantUser ? c.slope : 2.0f, 1e-3);
    }
}

TEST_F(CurveNodeTest, RefinementInsertsKeysWhereTheCurvesStrayButNotInShortIntervals)
{
    for (double stop : {1.0, 1.0 / 120.0}) {
        // The samples peak at 10 halfway while the reduced curve is flat at 0, so the error is far
        // above the tolerance of 0.25 for either length. Only the length of the interval can then
        // decide whether a key is inserted.
        CurveNodePtr sampled(KeyedLeaf("S", {{0.0, 0.0f}, {stop / 2.0, 10.0f}, {stop, 0.0f}}));
        CurveNodePtr reduced(KeyedLeaf("R", {{0.0, 0.0f}, {stop, 0.0f}}));
        KFCurveNode::RefineKeys(reduced.get(), sampled.get(), 0.25, 2, false, ZevTime(ZevTime::kTicksPerSecond / 120),
                                1.0);
        KFCurve* curve = reduced->GetCurve();
        if (stop < 0.5) {
            // 1/120 s is never subdivided.
            EXPECT_EQ(curve->KeyGetCount(), 2);
            continue;
        }
        // At least 3, since further keys may follow in the second half. Finding index 1 at 0.5 s
        // also shows that none was inserted before the peak.
        ASSERT_GE(curve->KeyGetCount(), 3);
        EXPECT_EQ(curve->KeyGetTime(1), Sec(0.5));
        EXPECT_EQ(curve->KeyGetValue(1), 10.0f);
        // What was inserted brings the curves within the tolerance at the
        // points the refinement looked at.
        for (double s : {0.25, 0.5, 0.75})
            EXPECT_NEAR(curve->Evaluate(Sec(s)), sampled->GetCurve()->Evaluate(Sec(s)), 0.25) << s;
    }
}

TEST_F(CurveNodeTest, MergeSettingsStartAtTheirDefaultsAndShareTheUnrollDefaults)
{
    using Settings = KFCurveNodeMergeSettings;
    // These checks read state shared by the whole process, so they hold only while every earlier
    // test has put back what it changed.
    EXPECT_EQ(Settings::GetMergePeriod().Get(), kMergeFrame);
    EXPECT_EQ(Settings::GetRotationFilterAfterMerge(), 2);
    EXPECT_TRUE(Settings::GetReduceKeysAfterMerge());
    EXPECT_EQ(Settings::GetUnrollQuality(), 0.25);
    EXPECT_FALSE(Settings::GetUnrollPathTest());
    EXPECT_TRUE(Settings::GetKeepOneKey());
    EXPECT_EQ(Settings::GetTranslationTolerance(), 5e-13);
    EXPECT_EQ(Settings::GetRotationTolerance(), 0.0005);
    EXPECT_EQ(Settings::GetScalingTolerance(), 5e-13);
    EXPECT_EQ(Settings::GetOtherTolerance(), 5e-13);
    EXPECT_FALSE(Settings::GetTCBDerivativeSwitch());
    const bool switches[4] = {true, true, false, false};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Settings::GetFurtherSwitch(i), switches[i]);
    // Four switches exist, with indices 0 to 3. An index past them answers false.
    EXPECT_FALSE(Settings::GetFurtherSwitch(4));

    // The setters write through to the defaults used by curve unrolling and TCB derivatives. Each
    // value is put back right after its check, and as EXPECT does not end the test, a failed check
    // does not skip that.
    Settings::SetUnrollQuality(0.5);
    EXPECT_EQ(KFCurveGetUnrollPathThreshold(), 0.5);
    Settings::SetUnrollQuality(0.25);
    Settings::SetTCBDerivativeSwitch(true);
    EXPECT_TRUE(KFCurveTCBLeftFromRight());
    Settings::SetTCBDerivativeSwitch(false);
}

TEST_F(CurveNodeTest, StepsAfterAMergeUnrollAndReduceTheRotation)
{
    CurveNodePtr node(KFCurveNode::CreateWithChannels(KFCurveNodeTypes::LclRotation, "R"));
    node->CreateCurves();
    for (int axis = 0; axis < 3; ++axis) {
        // Going from 170 to -170 is really a turn of 20 degrees, not 340. Unrolling adds 360 to
        // the second value, which gives the 190 checked below.
        const float z[4] = {170.0f, -170.0f, -170.0f, -170.0f};
        for (int k = 0; k < 4; ++k)
            AddKey(*node->GetChild(axis)->GetCurve(), k, axis == 2 ? z[k] : 0.0f);
    }
    // The infinite limits cover the whole curve. The filter runs before the reduction, so the
    // reduction already works on the continuous values.
    KFCurveNodeFilterRotationAfterMerge(node.get(), ZevTime(ZevTime::kMinusInfinite), ZevTime(ZevTime::kInfinite));
    KFCurve* z = node->GetChild(2)->GetCurve();
    EXPECT_NEAR(z->KeyGetValue(1), 190.0f, 1e-4);
    KFCurveNodeReduceKeysAfterMerge(node.get(), ZevTime(ZevTime::kMinusInfinite), ZevTime(ZevTime::kInfinite));
    // The flat X and Y keep one key each; Z loses the last of its steady keys.
    EXPECT_EQ(node->GetChild(0)->GetCurve()->KeyGetCount(), 1);
    EXPECT_EQ(z->KeyGetCount(), 3);
}

TEST_F(CurveNodeTest, TimeWarpRegistryIsHeldPerThread)
{
    CurveNodePtr warp(KFCurveNode::Create("Warp", KFCurveNodeTypes::TimeWarp));
    ZevSortedPointerMap map;
    map.Add(KFCurveNodeTimeWarpRegistry::KeyOf(7), warp.get());
    // Filling a map is not enough: the registry answers from it only after SetMap.
    EXPECT_EQ(KFCurveNodeTimeWarpRegistry::FindNode(7), nullptr);
    KFCurveNodeTimeWarpRegistry::SetMap(&map);
    EXPECT_EQ(KFCurveNodeTimeWarpRegistry::FindNode(7), warp.get());
    EXPECT_EQ(KFCurveNodeTimeWarpRegistry::FindNode(8), nullptr);
    int32_t id = 0;
    EXPECT_TRUE(KFCurveNodeTimeWarpRegistry::FindId(warp.get(), id));
    EXPECT_EQ(id, 7);
    EXPECT_FALSE(KFCurveNodeTimeWarpRegistry::FindId(nullptr, id));

    // Starts as a non-null pointer, so the null found after the join must have been written by the
    // other thread, which has no map of its own.
    KFCurveNode* seenElsewhere = warp.get();
    std::thread other([&] { seenElsewhere = KFCurveNodeTimeWarpRegistry::FindNode(7); });
    other.join();
    EXPECT_EQ(seenElsewhere, nullptr);
    // The map is a local of this test, so the registry has to let go of it before it is destroyed.
    KFCurveNodeTimeWarpRegistry::SetMap(nullptr);
    EXPECT_EQ(KFCurveNodeTimeWarpRegistry::FindNode(7), nullptr);
}
