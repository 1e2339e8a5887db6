// The filters of the older curve model: the base's span and key range, the
// key synchroniser, the constant key reducer and the unroll filter.

#include "tests/scene/animation/curvenode/curve_node_test_support.h"

#include "scene/animation/filters/kfcurve_filter_constant_key_reducer.h"
#include "scene/animation/filters/kfcurve_filter_gimble_killer.h"
#include "scene/animation/filters/kfcurve_filter_key_synchronizer.h"
#include "scene/animation/filters/kfcurve_filter_unroll.h"
#include "scene/animation/kfcurve_unroll_defaults.h"
#include "scene/core/zev_vector.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A KFCurve is given back through its own Destroy() instead of delete, so the smart pointer needs
// this deleter. unique_ptr calls it only while it holds a curve, which is why there is no null
// check here.
struct CurveDestroyer {
    void operator()(KFCurve* curve) const { curve->Destroy(); }
};
using CurvePtr = std::unique_ptr<KFCurve, CurveDestroyer>;

// Keys at the given seconds with the given values, linear.
CurvePtr FilterCurve(const std::vector<double>& seconds, const std::vector<float>& values)
{
    CurvePtr curve(KFCurve::Create());
    // An empty seconds list puts key i at second i, so three values land at 0, 1 and 2 s. A list
    // that is not empty must be at least as long as values, because the loop counts values alone.
    for (size_t i = 0; i < values.size(); ++i)
        AddKey(*curve, seconds.empty() ? static_cast<double>(i) : seconds[i], values[i]);
    return curve;
}

// Times are read in index order and compared exactly by the tests, which therefore use seconds
// such as 0.5 that a double holds without rounding.
std::vector<double> FilterKeySeconds(const KFCurve& curve)
{
    std::vector<double> seconds;
    for (int i = 0; i < curve.KeyGetCount(); ++i)
        seconds.push_back(curve.KeyGetTime(i).GetSeconds());
    return seconds;
}

std::vector<float> FilterKeyValues(const KFCurve& curve)
{
    std::vector<float> values;
    for (int i = 0; i < curve.KeyGetCount(); ++i)
        values.push_back(curve.KeyGetValue(i));
    return values;
}

// Returning a std::string makes the EXPECT_EQ checks compare characters, and a text fetched
// earlier stays the same when the filter runs again.
std::string FilterStatusText(const KFCurveFilter& filter) { return filter.GetStatus().GetErrorText(); }

// A rotation node "R" (layer type 2) with children X, Y, Z keyed once a
// second with the given values.
CurveNodePtr FilterRotationNode(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z)
{
    CurveNodePtr node(KFCurveNode::Create("R", KFCurveNodeTypes::LclRotation, KFCurveNodeLayerType::EulerRotation));
    const std::vector<float>* values[3] = {&x, &y, &z};
    const char* names[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        KFCurveNode* child = KFCurveNode::Create(names[axis], KFCurveNodeTypes::Number);
        // release() ends the CurvePtr's ownership. Without it the temporary would destroy the
        // curve at the end of this statement while the child still refers to it.
        child->SetCurve(FilterCurve({}, *values[axis]).release(), true);
        node->AddChild(child);
    }
    return node;
}

} // namespace

TEST_F(CurveNodeTest, EveryOlderFilterStartsOverAllTimeWithItsName)
{
    KFCurveFilterConstantKeyReducer reducer;
    KFCurveFilterGimbleKiller gimble;
    KFCurveFilterUnroll unroll;
    KFCurveFilterKeySynchronizer synchronizer;
    const struct {
        KFCurveFilter* filter;
        const char* name;
    } cases[] = {{&reducer, "Constant Key Reducer"},
                 {&gimble, "Gimble Killer"},
                 {&unroll, "Unroll Filter"},
                 {&synchronizer, "FCurve Key Synchronizer"}};
    for (const auto& c : cases) {
        // The start is one tick above the smallest 64-bit value, so the default span is symmetric:
        // negating the start gives exactly the stop.
        EXPECT_EQ(c.filter->GetStart().Get(), -9223372036854775807LL) << c.name;
        EXPECT_EQ(c.filter->GetStop().Get(), 9223372036854775807LL) << c.name;
        EXPECT_STREQ(c.filter->GetName(), c.name);
        // Reset brings a moved span back.
        c.filter->SetStart(Sec(1.0));
        c.filter->Reset();
        EXPECT_EQ(c.filter->GetStart(), KFCurveFilter::MinusInfinity()) << c.name;
    }
}

TEST_F(CurveNodeTest, StartAndStopKeysTruncateTheKeyIndexIntoTheCurve)
{
    // The keys have indices 0 to 3 at 1 to 4 s. A start of 2.5 s lies between indices 1 and 2 and
    // gives 1; a stop of 3.5 s lies between 2 and 3 and gives 2.
    CurvePtr curve = FilterCurve({1.0, 2.0, 3.0, 4.0}, {0.0f, 1.0f, 2.0f, 3.0f});
    KFCurveFilterConstantKeyReducer filter;
    const struct {
        double start;
        double stop;
        int startKey;
        int stopKey;
    } cases[] = {
        // The first key follows the start, the last key comes before the stop.
        {0.0, 10.0, 0, 3},
        // Between keys both ends fall back to the key at or before them.
        {2.5, 3.5, 1, 2},
        {2.0, 3.0, 1, 2},
    };
    for (const auto& c : cases) {
        // Both ends are set in each round because the one filter is shared, and an end left over
        // from the case before would change the answer.
        filter.SetStart(Sec(c.start));
        filter.SetStop(Sec(c.stop));
        EXPECT_EQ(filter.GetStartKey(*curve), c.startKey) << c.start;
        EXPECT_EQ(filter.GetStopKey(*curve), c.stopKey) << c.stop;
    }
    // With no keys there is no index to give, so both queries answer -1. Callers must check for it
    // before using the result as a key index.
    CurvePtr empty(KFCurve::Create());
    EXPECT_EQ(filter.GetStartKey(*empty), -1);
    EXPECT_EQ(filter.GetStopKey(*empty), -1);
}

TEST_F(CurveNodeTest, BaseQueriesAnswerTrueForNothingToAsk)
{
    KFCurveFilterConstantKeyReducer filter;
    // The cast picks the overload that takes an array of curves, which a plain nullptr would leave
    // open. A true answer is thus no proof that there are keys to change: a count of zero gives it
    // too.
    EXPECT_TRUE(filter.NeedsFiltering(static_cast<KFCurve**>(nullptr), 0));
    CurveNodePtr bare(KFCurveNode::CreateWithChannels(KFCurveNodeTypes::LclTranslation, "T"));
    EXPECT_TRUE(filter.NeedsFiltering(bare.get(), true));
}

TEST_F(CurveNodeTest, SynchronizerGivesEveryCurveEveryKeyTimeWithItsOwnValue)
{
    CurvePtr x = FilterCurve({0.0, 1.0}, {2.0f, 6.0f});
    CurvePtr y = FilterCurve({0.5}, {3.0f});
    // Read before Apply, which puts a key at this very time. The new key must hold what the curve
    // already gave there, so that adding it does not move the curve.
    const float xHalf = x->Evaluate(Sec(0.5));
    KFCurve* curves[2] = {x.get(), y.get()};
    KFCurveFilterKeySynchronizer synchronizer;
    EXPECT_TRUE(synchronizer.NeedsFiltering(curves, 2));
    ASSERT_TRUE(synchronizer.Apply(curves, 2)) << FilterStatusText(synchronizer);
    // The union of {0, 1} and {0.5} is {0, 0.5, 1}, so x gains one key and y gains two.
    for (KFCurve* curve : curves)
        EXPECT_EQ(FilterKeySeconds(*curve), (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_EQ(FilterKeyValues(*x), (std::vector<float>{2.0f, xHalf, 6.0f}));
    // The single key of y gives 3 before and after itself, so the keys added at 0 and 1 s both
    // take 3 and not a value from x.
    EXPECT_EQ(FilterKeyValues(*y), (std::vector<float>{3.0f, 3.0f, 3.0f}));
    // Once the key times agree there is nothing left to add, so a second query answers false where
    // the first answered true.
    EXPECT_FALSE(synchronizer.NeedsFiltering(curves, 2));

    // Keys exactly at the span's ends take part; keys outside do not.
    CurvePtr a = FilterCurve({0.0, 1.0, 2.0}, {0.0f, 1.0f, 2.0f});
    // With the span from 1 to 2 s the shared times are 1, 1.5 and 2. Curve a gains 1.5 and keeps
    // its key at 0, which lies outside; b gains 1 and 2 but gets no key at 0.
    CurvePtr b = FilterCurve({1.5}, {5.0f});
    KFCurve* spanned[2] = {a.get(), b.get()};
    synchronizer.SetStart(Sec(1.0));
    synchronizer.SetStop(Sec(2.0));
    ASSERT_TRUE(synchronizer.Apply(spanned, 2));
    EXPECT_EQ(FilterKeySeconds(*a), (std::vector<double>{0.0, 1.0, 1.5, 2.0}));
    EXPECT_EQ(FilterKeySeconds(*b), (std::vector<double>{1.0, 1.5, 2.0}));
}

TEST_F(CurveNodeTest, SynchronizerRefusalsLeaveTheCurvesAlone)
{
    // The first vector owns the curves and the second lends plain pointers to the filter, so owned
    // has to live as long as curves is used.
    std::vector<CurvePtr> owned;
    std::vector<KFCurve*> curves;
    for (int c = 0; c < 21; ++c) {
        // Each curve has its key at a second of its own. Any synchronising would therefore add
        // keys, and a count still at 1 shows that the refusal came before the first change.
        owned.push_back(FilterCurve({static_cast<double>(c)}, {1.0f}));
        curves.push_back(owned.back().get());
    }
    KFCurveFilterKeySynchronizer synchronizer;
    const std::string tooMany = "Curve count is too high. No support above 20 curves";
    EXPECT_FALSE(synchronizer.Apply(curves.data(), 21));
    EXPECT_EQ(FilterStatusText(synchronizer), tooMany);
    EXPECT_EQ(synchronizer.GetStatus().GetCode(), 1);
    EXPECT_FALSE(synchronizer.NeedsFiltering(curves.data(), 21));
    for (KFCurve* curve : curves)
        EXPECT_EQ(curve->KeyGetCount(), 1);
    CurveNodePtr wide(KFCurveNode::Create("wide", KFCurveNodeTypes::Number));
    for (int c = 0; c < 21; ++c)
        wide->AddChild(KeyedLeaf("c", {{static_cast<double>(c), 1.0f}}));
    EXPECT_FALSE(synchronizer.Apply(wide.get(), true));
    EXPECT_EQ(FilterStatusText(synchronizer), tooMany);
    // Clearing the status makes sure that the text checked after the next call was set by
    // NeedsFiltering and is not left from Apply.
    synchronizer.GetStatus().Clear();
    EXPECT_FALSE(synchronizer.NeedsFiltering(wide.get(), true));
    EXPECT_EQ(FilterStatusText(synchronizer), tooMany);
    EXPECT_EQ(wide->GetChild(0)->GetCurve()->KeyGetCount(), 1);
    // Twenty are fine.
    EXPECT_TRUE(synchronizer.Apply(curves.data(), 20));
    // Twenty curves with keys at 0 to 19 s share twenty times, so the first curve gains nineteen
    // keys beside its own.
    EXPECT_EQ(curves[0]->KeyGetCount(), 20);

    // One curve has nothing to be synchronised with, so both forms answer false. Their texts
    // differ by one letter, "keys" for the single curve and "key" for the array, and are compared
    // exactly.
    EXPECT_FALSE(synchronizer.Apply(curves[0]));
    EXPECT_EQ(FilterStatusText(synchronizer), "No keys were changed by filter");
    EXPECT_FALSE(synchronizer.Apply(curves.data(), 1));
    EXPECT_EQ(FilterStatusText(synchronizer), "No key were changed by filter");
    EXPECT_FALSE(synchronizer.Apply(static_cast<KFCurveNode*>(nullptr), true));
    EXPECT_FALSE(synchronizer.NeedsFiltering(curves[0]));
}

TEST_F(CurveNodeTest, OlderFiltersRefuseMissingCurvesAndNodes)
{
    KFCurveFilterConstantKeyReducer reducer;
    KFCurveFilterGimbleKiller gimble;
    KFCurveFilterUnroll unroll;
    KFCurveFilterKeySynchronizer synchronizer;
    // The array itself is valid and its entries are null. That case is kept apart from a null
    // array pointer, for which the synchroniser answers differently.
    KFCurve* missing[3] = {nullptr, nullptr, nullptr};
    const struct {
        KFCurveFilter* filter;
        // The reducer's array form answers true whatever its curves say;
        // the synchroniser takes null entries as keyless curves (a node's
        // children without curves give them).
        bool arrayAnswer;
    } cases[] = {{&reducer, true}, {&gimble, false}, {&unroll, false}, {&synchronizer, true}};
    for (const auto& c : cases) {
        EXPECT_FALSE(c.filter->Apply(static_cast<KFCurve*>(nullptr))) << c.filter->GetName();
        EXPECT_EQ(c.filter->GetStatus().GetCode(), 1) << c.filter->GetName();
        EXPECT_EQ(c.filter->Apply(missing, 3), c.arrayAnswer) << c.filter->GetName();
        // The count says three but there is no array. Only the reducer still answers true; the
        // synchroniser, which took null entries a line above, refuses here.
        EXPECT_EQ(c.filter->Apply(static_cast<KFCurve**>(nullptr), 3), c.filter == &reducer) << c.filter->GetName();
        EXPECT_FALSE(c.filter->Apply(static_cast<KFCurveNode*>(nullptr), true)) << c.filter->GetName();
    }
    // A rotation node whose Y holds no curve: refused, the other curves kept.
    CurveNodePtr holed = FilterRotationNode({0.0f, 350.0f}, {0.0f, 0.0f}, {0.0f, 0.0f});
    // The Y child stays in place and only its curve goes, so the node still has three children.
    // The filters must look at the curves and not just count the children.
    holed->GetChild(1)->SetCurve(nullptr, true);
    EXPECT_FALSE(gimble.Apply(holed.get(), true));
    EXPECT_EQ(FilterStatusText(gimble), "Need 3 KFCurve to apply a gimble killer filter");
    EXPECT_FALSE(unroll.Apply(holed.get(), true));
    EXPECT_EQ(FilterStatusText(unroll), "Works only on rotation CurveNodes");
    // An unroll that went through would bring this 350 next to the 0 before it, as -10. Finding
    // 350 shows that X was not written before the gap in Y was noticed.
    EXPECT_EQ(holed->GetChild(0)->GetCurve()->KeyGetValue(1), 350.0f);
}

TEST_F(CurveNodeTest, ReducerRemovesTheKeysOfFlatStretches)
{
    struct Case {
        std::vector<float> values;
        bool keepOne;
        std::vector<float> left;
    };
    // A key goes when the keys up to two steps away on both sides are flat with it. In the
    // seven-key case index 3 sees ones from index 1 to 5 and goes; index 2 reaches the 0 at index
    // 0 and stays.
    const Case cases[] = {
        {{0, 0, 0, 0, 0}, true, {0}},
        {{0, 0, 0, 0, 0}, false, {}},
        // Only the middle key has flat neighbours two steps away.
        {{0, 1, 1, 1, 1, 1, 0}, false, {0, 1, 1, 1, 1, 0}},
        {{0, 5}, false, {0, 5}},
    };
    for (const Case& c : cases) {
        CurvePtr curve = FilterCurve({}, c.values);
        // A new reducer for each case keeps the settings and status of one case out of the next.
        KFCurveFilterConstantKeyReducer reducer;
        reducer.SetKeepOneKey(c.keepOne);
        EXPECT_TRUE(reducer.Apply(curve.get()));
        EXPECT_EQ(FilterKeyValues(*curve), c.left);
        EXPECT_EQ(curve->GetValue(), 0.0f);
    }
    // A flat curve of fives that loses every key keeps 5 as its value.
    CurvePtr fives = FilterCurve({}, {5, 5, 5});
    // SetKeepOneKey is not called here, so this also fixes the default: all keys of a flat curve
    // may go.
    KFCurveFilterConstantKeyReducer reducer;
    ASSERT_TRUE(reducer.Apply(fives.get()));
    EXPECT_EQ(fives->KeyGetCount(), 0);
    // With no keys left, the curve's own value has to carry on what the keys said. The cases above
    // could not show this, since their value is 0 either way.
    EXPECT_EQ(fives->GetValue(), 5.0f);

    CurvePtr empty(KFCurve::Create());
    // The form for a single curve refuses a curve without keys, so callers that walk over many
    // curves must not take false as a sign of damage.
    EXPECT_FALSE(reducer.Apply(empty.get()));
    EXPECT_EQ(FilterStatusText(reducer), "No key to be filtered");
    // Keeping the span's ends with a single key removes nothing.
    CurvePtr single = FilterCurve({}, {3});
    reducer.SetKeepFirstAndLastKeys(true);
    EXPECT_TRUE(reducer.Apply(single.get()));
    EXPECT_EQ(single->KeyGetCount(), 1);
}

TEST_F(CurveNodeTest, ReducerOnANodeUsesTheToleranceOfWhatItAnimates)
{
    // Steps of 0.005: flat under the rotation tolerance 0.01, not under 0.001.
    const std::vector<float> wobble = {0.0f, 0.005f, 0.0f, 0.005f, 0.0f};
    CurveNodePtr rotation = FilterRotationNode(wobble, wobble, wobble);
    CurveNodePtr other(KFCurveNode::Create("Other", KFCurveNodeTypes::Number));
    other->SetCurve(FilterCurve({}, wobble).release(), true);
    KFCurveFilterConstantKeyReducer reducer;
    // Keeping one key makes the two outcomes easy to tell apart: a channel found flat goes from
    // five keys to one, and a channel found not flat keeps all five.
    reducer.SetKeepOneKey(true);
    reducer.SetRotationTolerance(0.01);
    reducer.SetOtherTolerance(0.001);
    reducer.SetSecondTolerance(0.001);
    reducer.SetFirstTolerance(0.002);
    // The tolerance follows the type of the node. For a rotation the step of 0.005 is below 0.01
    // and counts as flat; for the plain number node below, the same step is above 0.001 and the
    // keys stay.
    EXPECT_TRUE(reducer.Apply(rotation.get(), true));
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_EQ(rotation->GetChild(axis)->GetCurve()->KeyGetCount(), 1);
    EXPECT_TRUE(reducer.Apply(other.get(), true));
    EXPECT_EQ(other->GetCurve()->KeyGetCount(), 5);
    // Read after two runs on nodes, so choosing a tolerance for each node must not have
    // overwritten the ones that were set.
    EXPECT_EQ(reducer.GetSecondTolerance(), 0.001);
    EXPECT_EQ(reducer.GetFirstTolerance(), 0.002);

    // Quaternion-interpolated or all-constant nodes are left alone.
    CurveNodePtr quaternion = FilterRotationNode(wobble, wobble, wobble);
    quaternion->SetQuaternionInterpolation(1);
    EXPECT_FALSE(reducer.Apply(quaternion.get(), true));
    EXPECT_EQ(quaternion->GetChild(0)->GetCurve()->KeyGetCount(), 5);
    CurveNodePtr stepped(KFCurveNode::Create("Other", KFCurveNodeTypes::Number));
    // Three equal values would count as flat; the constant interpolation of the keys is what keeps
    // them.
    stepped->AddChild(KeyedLeaf("X", {{0.0, 1.0f}, {1.0, 1.0f}, {2.0, 1.0f}}, KFCurveKeyFlag::Constant));
    EXPECT_FALSE(reducer.Apply(stepped.get(), true));
    EXPECT_EQ(stepped->GetChild(0)->GetCurve()->KeyGetCount(), 3);
}

TEST_F(CurveNodeTest, UnrollBringsEachKeyNextToTheKeyBefore)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> z;
        std::vector<float> expected;
    };
    // From 170 to -170 is 340 degrees, so a whole turn is added and gives 190; the next 170 is
    // only 20 away and stays. In the second case 350 becomes -10, and 355 then becomes -5. In the
    // last case -170 is measured from 170, the last finite key. A lone key is not moved.
    const Case cases[] = {
        {{170.0f, -170.0f, 170.0f}, {170.0f, 190.0f, 170.0f}},
        // The first key is brought next to (0, 0, 0).
        {{350.0f, 355.0f}, {-10.0f, -5.0f}},
        {{350.0f}, {350.0f}},
        // A key that is not finite stays and does not steer the next.
        {{170.0f, nan, -170.0f}, {170.0f, nan, 190.0f}},
    };
    for (const Case& c : cases) {
        // X and Y get as many keys as Z at the same seconds, so every key index describes one
        // whole rotation.
        const std::vector<float> zeros(c.z.size(), 0.0f);
        CurvePtr x = FilterCurve({}, zeros);
        CurvePtr y = FilterCurve({}, zeros);
        CurvePtr z = FilterCurve({}, c.z);
        KFCurve* curves[3] = {x.get(), y.get(), z.get()};
        KFCurveFilterUnroll unroll;
        EXPECT_TRUE(unroll.Apply(curves, 3)) << FilterStatusText(unroll);
        const std::vector<float> values = FilterKeyValues(*z);
        ASSERT_EQ(values.size(), c.expected.size());
        for (size_t i = 0; i < values.size(); ++i) {
            // NaN compares unequal to everything, itself included, so a key expected to be NaN
            // needs a test of its own.
            if (std::isnan(c.expected[i]))
                EXPECT_TRUE(std::isnan(values[i]));
            else
                EXPECT_NEAR(values[i], c.expected[i], 1e-4) << i;
        }
        // The same rotation can also be written with X and Y turned by half turns. Unchanged zeros
        // show that Z was moved by whole turns alone.
        EXPECT_EQ(FilterKeyValues(*x), zeros);
    }
}

TEST_F(CurveNodeTest, UnrollRefusesWhatIsNotARotation)
{
    CurvePtr x = FilterCurve({}, {1.0f});
    // Two curves are too few, and three with a null last entry have the right count but a missing
    // axis. Both must end in the same refusal.
    KFCurve* curves[3] = {x.get(), x.get(), nullptr};
    KFCurveFilterUnroll unroll;
    const std::string refusal = "Works only on rotation CurveNodes";
    EXPECT_FALSE(unroll.Apply(x.get()));
    EXPECT_EQ(FilterStatusText(unroll), refusal);
    EXPECT_FALSE(unroll.Apply(curves, 2));
    EXPECT_EQ(FilterStatusText(unroll), refusal);
    EXPECT_FALSE(unroll.Apply(curves, 3));
    EXPECT_EQ(FilterStatusText(unroll), refusal);
    CurveNodePtr translation = FilterRotationNode({0.0f, 350.0f}, {0.0f, 0.0f}, {0.0f, 0.0f});
    // The node keeps its rotation type, its three children and its values. Only the layer type
    // changes, and that alone must be enough for the refusal.
    translation->SetLayerType(KFCurveNodeLayerType::Normal);
    EXPECT_FALSE(unroll.Apply(translation.get(), true));
    EXPECT_EQ(FilterStatusText(unroll), refusal);
    EXPECT_EQ(translation->GetChild(0)->GetCurve()->KeyGetValue(1), 350.0f);
    // Empty lists still give three curves, only without keys. The node passes as a rotation and is
    // refused later, with a different text.
    CurveNodePtr keyless = FilterRotationNode({}, {}, {});
    EXPECT_FALSE(unroll.Apply(keyless.get(), true));
    EXPECT_EQ(FilterStatusText(unroll), "No key to be filtered");
}

TEST_F(CurveNodeTest, UnrollPathTestKeepsTheReferenceOverCheapEulerSlides)
{
    KFCurveFilterUnroll unroll;
    const ZevVector4 origin(0.0, 0.0, 0.0);
    // Two equal triples score 100 while a plain turn of 30 degrees about Z scores 1. The value
    // therefore does not grow with the distance turned.
    EXPECT_EQ(unroll.GetPathCost(origin, origin), 100.0);
    EXPECT_NEAR(unroll.GetPathCost(origin, ZevVector4(0.0, 0.0, 30.0)), 1.0, 1e-9);
    // A new filter takes its quality and path test from the shared defaults, so the test compares
    // with those functions and not with fixed numbers.
    EXPECT_EQ(unroll.GetQuality(), KFCurveGetUnrollPathThreshold());
    EXPECT_EQ(unroll.GetTestForPath(), KFCurveGetUnrollTestPath());

    // With a quality no turn reaches, the reference stays (0, 0, 0): every
    // key is brought next to it on its own.
    CurveNodePtr node = FilterRotationNode({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {170.0f, 350.0f, 530.0f});
    unroll.SetTestForPath(true);
    unroll.SetQuality(1000.0);
    ASSERT_TRUE(unroll.Apply(node.get(), true)) << FilterStatusText(unroll);
    // Measured from 0, 170 stays, 350 loses one turn and becomes -10, and 530 loses one turn and
    // becomes 170.
    EXPECT_EQ(FilterKeyValues(*node->GetChild(2)->GetCurve()), (std::vector<float>{170.0f, -10.0f, 170.0f}));
}

TEST_F(CurveNodeTest, UnrollOverASpanKeepsTheKeysAroundItContinuous)
{
    // The span from 1 to 2 s holds keys 1 and 2. Key 1 is the reference and stays at 350; 700
    // loses a turn and becomes 340. The same turn is taken from the key after the span, 20 - 360 =
    // -340, so the step from 700 to 20 keeps its size of -680.
    CurveNodePtr node = FilterRotationNode({0.0f, 350.0f, 700.0f, 20.0f}, {0, 0, 0, 0}, {0, 0, 0, 0});
    KFCurveFilterUnroll unroll;
    unroll.SetStart(Sec(1.0));
    unroll.SetStop(Sec(2.0));
    ASSERT_TRUE(unroll.Apply(node.get(), true)) << FilterStatusText(unroll);
    // 700 comes next to 350; the key after the span follows it by a turn.
    EXPECT_EQ(FilterKeyValues(*node->GetChild(0)->GetCurve()), (std::vector<float>{0.0f, 350.0f, 340.0f, -340.0f}));
    EXPECT_EQ(FilterKeyValues(*node->GetChild(1)->GetCurve()), (std::vector<float>{0, 0, 0, 0}));

    // A span around every key unrolls as all time does (on the node itself).
    std::vector<float> results[2];
    for (int run = 0; run < 2; ++run) {
        // Each run needs a fresh node, because Apply rewrites the keys in place and the second run
        // would otherwise start from unrolled values.
        CurveNodePtr whole = FilterRotationNode({0.0f, 350.0f, 700.0f, 20.0f}, {0, 0, 0, 0}, {0, 0, 0, 0});
        // Clears the span of 1 to 2 s set above, or the span left by the run before, so that run 0
        // really covers all time.
        unroll.Reset();
        if (run == 1) {
            unroll.SetStart(Sec(-10.0));
            unroll.SetStop(Sec(10.0));
        }
        ASSERT_TRUE(unroll.Apply(whole.get(), true));
        results[run] = FilterKeyValues(*whole->GetChild(0)->GetCurve());
    }
    // Here 0 is the first reference: 350 becomes -10, 700 loses two turns and becomes -20, and 20
    // is only 40 away from that and stays.
    EXPECT_EQ(results[0], (std::vector<float>{0.0f, -10.0f, -20.0f, 20.0f}));
    EXPECT_EQ(results[1], results[0]);

    // A span holding a single key changes nothing.
    unroll.SetStart(Sec(1.0));
    // The stop falls back to the key at 1 s, which is also the start key. That key is the
    // reference, so nothing is left to move, and Apply still answers true.
    unroll.SetStop(Sec(1.5));
    CurveNodePtr single = FilterRotationNode({0.0f, 350.0f, 700.0f}, {0, 0, 0}, {0, 0, 0});
    ASSERT_TRUE(unroll.Apply(single.get(), true));
    EXPECT_EQ(FilterKeyValues(*single->GetChild(0)->GetCurve()), (std::vector<float>{0.0f, 350.0f, 700.0f}));
}

// Three bare curves unroll over all time in place, without the node the
// other spans are lent: the keys, the answer and the refusal must be those
// of the same curves under a rotation node, for any order and path test.
TEST_F(CurveNodeTest, UnrollOfBareCurvesMatchesTheirRotationNode)
{
    // The fixed seed repeats the same raw draws on each run, so the history number printed by a
    // failure leads back to the same case.
    std::mt19937 random(171);
    std::uniform_real_distribution<double> angle(-400.0, 400.0);
    for (int history = 0; history < 120; ++history) {
        std::vector<float> values[3];
        std::vector<double> seconds[3];
        // Two rounds in three give the axes equal key times. In the others each axis draws its own
        // count and times, which brings in the cases where the keys do not line up.
        const bool synchronised = history % 3 != 0;
        // Counts run from 0 to 8, so curves without keys and with a single key occur as well.
        const int shared = static_cast<int>(random() % 9);
        for (int axis = 0; axis < 3; ++axis) {
            const int count = synchronised ? shared : static_cast<int>(random() % 9);
            double t = 0.0;
            for (int k = 0; k < count; ++k) {
                // The step is 1 s, or between 0.5 and 3.5 s when the axes differ. It is above zero
                // in both cases, so no two keys of one axis share a time.
                t += synchronised ? 1.0 : 0.5 + static_cast<double>(random() % 4);
                seconds[axis].push_back(t);
                values[axis].push_back(random() % 7 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                         : static_cast<float>(angle(random)));
            }
        }
        const int order = static_cast<int>(random() % 7);
        const bool testPath = random() % 2 == 0;

        CurvePtr bare[3];
        KFCurve* curves[3];
        CurveNodePtr node(
            KFCurveNode::Create("R", KFCurveNodeTypes::LclRotation, KFCurveNodeLayerType::EulerRotation));
        const char* names[3] = {"X", "Y", "Z"};
        for (int axis = 0; axis < 3; ++axis) {
            // The bare curves and the node's curves are built separately from the same lists,
            // since both filters write in place and must not see each other's results.
            bare[axis] = FilterCurve(seconds[axis], values[axis]);
            curves[axis] = bare[axis].get();
            KFCurveNode* child = KFCurveNode::Create(names[axis], KFCurveNodeTypes::Number);
            child->SetCurve(FilterCurve(seconds[axis], values[axis]).release(), true);
            node->AddChild(child);
        }
        node->SetRotationOrder(order);

        KFCurveFilterUnroll onCurves;
        // Bare curves carry no rotation order, so the filter has to be told. The other filter is
        // given none, and the comparison after Apply shows that it took the node's order.
        onCurves.SetRotationOrder(order);
        onCurves.SetTestForPath(testPath);
        KFCurveFilterUnroll onNode;
        onNode.SetTestForPath(testPath);
        const bool curvesDone = onCurves.Apply(curves, 3);
        const bool nodeDone = onNode.Apply(node.get(), true);
        // Some draws are refused, so the test asks for the same answer and the same text from
        // both, not for success.
        EXPECT_EQ(curvesDone, nodeDone) << history;
        EXPECT_EQ(FilterStatusText(onCurves), FilterStatusText(onNode)) << history;
        EXPECT_EQ(onCurves.GetRotationOrder(), onNode.GetRotationOrder()) << history;
        for (int axis = 0; axis < 3; ++axis) {
            const KFCurve& expected = *node->GetChild(axis)->GetCurve();
            EXPECT_EQ(FilterKeySeconds(*curves[axis]), FilterKeySeconds(expected)) << history << " axis " << axis;
            const std::vector<float> got = FilterKeyValues(*curves[axis]);
            const std::vector<float> want = FilterKeyValues(expected);
            // The sizes must agree before memcmp runs, because it reads as many bytes from want as
            // got has.
            ASSERT_EQ(got.size(), want.size()) << history << " axis " << axis;
            // Comparing bytes lets NaN keys match, which == would not, and asks for results equal
            // to the last bit.
            EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0)
                << history << " axis " << axis;
        }
    }
}
