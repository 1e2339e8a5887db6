// Key queries across the curves of a curve node: counts, spans, neighbouring
// key times with masks and layers, value arrays, bulk edits and the lock.

#include "tests/scene/animation/curvenode/curve_node_test_support.h"

#include <climits>

namespace {

// X keys at 0, 2, 4 s; Y at 1 s; Z at 3 s.
CurveNodePtr StaggeredNode()
{
    // The children are added in the order X, Y, Z, which fixes the order of the mask bytes and
    // value arrays in the tests below. No two curves share a key time, so a time found by a query
    // tells which curve it came from.
    CurveNodePtr node(KFCurveNode::Create("T", KFCurveNodeTypes::Translation, 1));
    node->AddChild(KeyedLeaf("X", {{0, 0}, {2, 2}, {4, 4}}));
    node->AddChild(KeyedLeaf("Y", {{1, 10}}));
    node->AddChild(KeyedLeaf("Z", {{3, 30}}));
    return node;
}

} // namespace

TEST_F(CurveNodeTest, NodesWithoutKeysAnswerTheSentinels)
{
    CurveNodePtr node = NodeWithCurves(KFCurveNodeTypes::Vector);
    ZevTime start, stop;
    EXPECT_FALSE(node->GetAnimationInterval(start, stop));
    // The interval comes back inverted, with the start at plus infinity and the stop at minus
    // infinity. The first and last key times use the opposite signs, so callers can't treat the
    // two kinds of answer alike.
    EXPECT_EQ(start.Get(), ZevTime::kInfinite);
    EXPECT_EQ(stop.Get(), ZevTime::kMinusInfinite);
    EXPECT_EQ(node->GetFirstKeyTime().Get(), ZevTime::kMinusInfinite);
    EXPECT_EQ(node->GetLastKeyTime().Get(), ZevTime::kInfinite);
    // With no neighbour to find, the query returns the time it was given.
    EXPECT_EQ(node->NextKeyTime(Sec(1)), Sec(1));
    EXPECT_EQ(node->PrevKeyTime(Sec(1)), Sec(1));
    // Unlike GetAnimationInterval, GetKeyInterval leaves its arguments as they were when there are
    // no keys, so they start with recognisable times.
    ZevTime keepStart = Sec(5), keepStop = Sec(6);
    EXPECT_FALSE(node->GetKeyInterval(keepStart, keepStop));
    EXPECT_EQ(keepStart, Sec(5));
    int curves, total, minimum, maximum;
    node->KeyGetStatistics(curves, total, minimum, maximum);
    EXPECT_EQ(curves, 3);
    EXPECT_EQ(total, 0);
}

TEST_F(CurveNodeTest, CountsAndSpansCoverChildrenAndLayers)
{
    CurveNodePtr node = StaggeredNode();
    EXPECT_EQ(node->KeyGetCount(), 5);
    node->EnsureLayer(1);
    // Both extra keys go to Y on layer 1. The full count rises from 5 to 7, and channel 1 has 1 +
    // 2 = 3 keys.
    AddKey(*node->FindLayer(1)->GetChild(1)->GetCurve(), 9, 1.0f);
    AddKey(*node->FindLayer(1)->GetChild(1)->GetCurve(), 10, 1.0f);
    EXPECT_EQ(node->KeyGetCount(false), 5);
    EXPECT_EQ(node->KeyGetCount(true), 7);
    EXPECT_EQ(node->ChannelKeyCountWithLayers(1), 3);
    EXPECT_EQ(node->ChannelKeyCountWithLayers(2), 1);
    // A channel index past the last child counts as 0 keys.
    EXPECT_EQ(node->ChannelKeyCountWithLayers(7), 0);

    int curves, total, minimum, maximum;
    node->KeyGetStatistics(curves, total, minimum, maximum);
    EXPECT_EQ(curves, 3);
    // The statistics ignore layers: 3 + 1 + 1 keys, with the fewest in Y and Z and the most in X.
    EXPECT_EQ(total, 5);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 3);

    ZevTime start, stop;
    ASSERT_TRUE(node->GetAnimationInterval(start, stop));
    EXPECT_EQ(start, Sec(0));
    EXPECT_EQ(stop, Sec(10));
    EXPECT_EQ(node->GetLastKeyTime(), Sec(4));
    EXPECT_EQ(node->GetLastKeyTime(nullptr, true), Sec(10));
    // GetKeyInterval only widens the interval it is given. The start at -1 s is already before the
    // first key and stays, while the stop moves from 2 s to the layer key at 10 s.
    ZevTime from = Sec(-1), to = Sec(2);
    EXPECT_TRUE(node->GetKeyInterval(from, to));
    EXPECT_EQ(from, Sec(-1));
    EXPECT_EQ(to, Sec(10));

    // An edit on a layer does not show in the plain change count. Code that watches for such edits
    // needs the count with layers.
    const int changes = node->GetCurveChangeCount();
    AddKey(*node->FindLayer(1)->GetChild(0)->GetCurve(), 1, 1.0f);
    EXPECT_EQ(node->GetCurveChangeCount(), changes);
    EXPECT_GT(node->GetCurveChangeCountWithLayers(), node->GetCurveChangeCount());
}

TEST_F(CurveNodeTest, NeighbourKeyTimesFollowMasksAndLayers)
{
    CurveNodePtr node = StaggeredNode();
    // At a key: the next one, not the same.
    EXPECT_EQ(node->NextKeyTime(Sec(2)), Sec(3));
    EXPECT_EQ(node->NextKeyTime(Sec(-1)), Sec(0));
    // Past the last key, as before the first one below, the time itself comes back, so a loop over
    // key times must stop when the result no longer changes.
    EXPECT_EQ(node->NextKeyTime(Sec(4)), Sec(4));
    EXPECT_EQ(node->PrevKeyTime(Sec(2)), Sec(1));
    EXPECT_EQ(node->PrevKeyTime(Sec(0)), Sec(0));
    EXPECT_EQ(node->PrevKeyTime(Sec(9)), Sec(4));

    // One byte per child in leaf order, where zero leaves the curve out. Without Y, the key at 1 s
    // disappears and 0 s and 2 s become neighbours.
    const uint8_t skipY[3] = {1, 0, 1};
    EXPECT_EQ(node->NextKeyTime(Sec(0), skipY), Sec(2));
    EXPECT_EQ(node->PrevKeyTime(Sec(2), skipY), Sec(0));
    const uint8_t onlyZ[3] = {0, 0, 1};
    EXPECT_EQ(node->GetFirstKeyTime(onlyZ), Sec(3));
    EXPECT_EQ(node->GetFirstKeyTime(skipY), Sec(0));

    node->EnsureLayer(1);
    AddKey(*node->FindLayer(1)->GetChild(0)->GetCurve(), 0.5, 1.0f);
    EXPECT_EQ(node->NextKeyTime(Sec(0)), Sec(1));
    EXPECT_EQ(node->NextKeyTime(Sec(0), nullptr, true), Sec(0.5));
    // The mask applies to layers as well: the new key at 0.5 s belongs to X, so the first time for
    // Z is still 3 s.
    EXPECT_EQ(node->GetFirstKeyTime(onlyZ, true), Sec(3));
}

TEST_F(CurveNodeTest, ValueArraysGoInLeafOrder)
{
    CurveNodePtr node = StaggeredNode();
    double values[3];
    // Each array call returns the position just past the last value it read or wrote, here three
    // entries on, so that a caller can continue with the next node in the same array.
    EXPECT_EQ(node->EvaluateCurves(values, Sec(1)), values + 3);
    EXPECT_NEAR(values[0], 1.0, 1e-6);
    EXPECT_EQ(values[1], 10.0);
    const double defaults[3] = {7, 8, 9};
    EXPECT_EQ(node->SetDefaultValues(defaults), defaults + 3);
    EXPECT_EQ(node->GetDefaultValues(values), values + 3);
    EXPECT_EQ(values[2], 9.0);

    const double added[3] = {-1, -2, -3};
    EXPECT_EQ(node->KeyAddValues(Sec(5), added), added + 3);
    KFCurve* y = node->GetChild(1)->GetCurve();
    ASSERT_EQ(y->KeyGetCount(), 2);
    EXPECT_EQ(y->KeyGetFlags(1) & 0xFFFF, 0x2108u);
    EXPECT_EQ(y->KeyGet(1).data[2], 0x0D050D05u);
    EXPECT_EQ(y->KeyGetValue(1), -2.0f);

    // A time before a curve's last key leaves that curve and still uses
    // its value.
    AddKey(*y, 7, 0.0f);
    const double appended[3] = {11, 12, 13};
    EXPECT_EQ(node->SetKeysAtTime(Sec(6), appended), appended + 3);
    // X now has keys at 0, 2, 4, 5 and 6 s. Y keeps 1, 5 and 7 s and its 12 is passed over, so Z
    // still receives 13 and not the value meant for Y.
    EXPECT_EQ(node->GetChild(0)->GetCurve()->KeyGetCount(), 5);
    EXPECT_EQ(node->GetChild(0)->GetCurve()->KeyGetValue(4), 11.0f);
    EXPECT_EQ(y->KeyGetCount(), 3);
    EXPECT_EQ(node->GetChild(2)->GetCurve()->KeyGetValue(2), 13.0f);
}

TEST_F(CurveNodeTest, EulerKeysComeNextToThePreviousKey)
{
    CurveNodePtr node = NodeWithCurves(KFCurveNodeTypes::LclRotation);
    // The first key has no predecessor and stays at 350. The 10 that follows is stored as 10 + 360
    // = 370, which is 20 degrees away instead of 340.
    const double first[3] = {0, 0, 350};
    node->SetKeysAtTime(Sec(0), first, true);
    const double second[3] = {0, 0, 10};
    node->SetKeysAtTime(Sec(1), second, true);
    EXPECT_NEAR(node->GetChild(2)->GetCurve()->KeyGetValue(1), 370.0, 1e-4);
}

TEST_F(CurveNodeTest, KeyRemovalAtATimeUsesKeyIndexTolerance)
{
    struct Case {
        double seconds;
        double tolerance;
        int left;
    };
    // X keys at 0, 2, 4 s: 1.5 s is index 0.75, 1 s exactly halfway.
    const Case cases[] = {{2.0, 0.0, 2}, {1.5, 0.0, 3}, {1.5, 0.5, 2}, {1.0, 0.5, 3}, {1.0, 0.0, 3}, {9.0, 0.5, 3}};
    for (const Case& c : cases) {
        CurveNodePtr node = StaggeredNode();
        const uint8_t onlyX[3] = {1, 0, 0};
        // The result tells whether a key was removed, which here is the case exactly when two of
        // the three X keys are left.
        EXPECT_EQ(node->KeyRemoveAt(Sec(c.seconds), onlyX, c.tolerance), c.left == 2) << c.seconds;
        EXPECT_EQ(node->GetChild(0)->GetCurve()->KeyGetCount(), c.left) << c.seconds << " " << c.tolerance;
        EXPECT_EQ(node->GetChild(1)->GetCurve()->KeyGetCount(), 1);
    }

    // A removal resets the candidates of the parent's base node.
    CurveNodePtr node = StaggeredNode();
    double values[3];
    // Evaluating with candidates makes them valid. Y has no key at 0 s, so the first removal fails
    // and keeps them. The second removes the key at 1 s, and the parent's candidates must not
    // outlive it.
    node->EvaluateUsingCandidates(values, Sec(0));
    ASSERT_TRUE(node->HasValidCandidate());
    EXPECT_FALSE(node->GetChild(1)->KeyRemoveAt(Sec(0)));
    EXPECT_TRUE(node->HasValidCandidate());
    EXPECT_TRUE(node->GetChild(1)->KeyRemoveAt(Sec(1)));
    EXPECT_FALSE(node->HasValidCandidate());
}

TEST_F(CurveNodeTest, RangeTestsCountTheParticipatingCurves)
{
    CurveNodePtr node = StaggeredNode();
    const uint8_t xAndY[3] = {1, 1, 0};
    const uint8_t none[3] = {0, 0, 0};
    // At 2 s only X has a key.
    EXPECT_EQ(node->KeyValuesInRangeAt(Sec(2), nullptr, xAndY, 0.0, 0.0, 5.0), 1);
    EXPECT_EQ(node->KeyValuesInRangeAt(Sec(2), nullptr, xAndY, 0.0, 3.0, 5.0), 0);
    EXPECT_EQ(node->KeyValuesInRangeAt(Sec(1.5), nullptr, xAndY, 0.0, -100.0, 100.0), 0);
    EXPECT_EQ(node->KeyValuesInRangeAt(Sec(1.5), nullptr, none, 0.0, -100.0, 100.0), 2);
    const uint8_t onlyX[3] = {1, 0, 0};
    EXPECT_EQ(node->KeyValuesInRangeAt(Sec(2), nullptr, onlyX, 0.0, 0.0, 5.0), 2);

    // Both ends belong to the range: Y at 1 s, X at 2 s and Z at 3 s are removed, which leaves X
    // at 0 and 4 s.
    node->KeyRemoveRange(Sec(1), Sec(3));
    EXPECT_EQ(node->KeyGetCount(), 2);
}

TEST_F(CurveNodeTest, TheLockRefusesOnlyExtrapolationChanges)
{
    CurveNodePtr node(KeyedLeaf("n", {{0, 1}, {1, 2}}));
    node->EnsureLayer(1);
    node->Lock();
    EXPECT_TRUE(node->IsLocked());
    EXPECT_TRUE(node->GetNextLayer()->IsLocked());
    // The second argument decides whether the lock is respected. With true the change is refused
    // and the curve stays constant, and with false it goes through despite the lock.
    EXPECT_FALSE(node->SetPreExtrapolation(KFCurveExtrapolation::Repetition, true));
    EXPECT_EQ(node->GetCurve()->GetPreExtrapolation(), KFCurveExtrapolation::Constant);
    EXPECT_TRUE(node->SetPreExtrapolation(KFCurveExtrapolation::Repetition, false));
    EXPECT_TRUE(node->SetPostExtrapolationCount(3));
    EXPECT_FALSE(node->SetPostExtrapolation(KFCurveExtrapolation::MirrorRepetition, true));
    node->Unlock();
    EXPECT_FALSE(node->IsLocked());
    EXPECT_TRUE(node->SetPostExtrapolation(KFCurveExtrapolation::MirrorRepetition, true));
    EXPECT_TRUE(node->SetPreExtrapolationCount(2, true));
    // This is the mode set while the node was locked, with the lock ignored. The post count of 3
    // was also accepted during the lock.
    EXPECT_EQ(node->GetCurve()->GetPreExtrapolation(), KFCurveExtrapolation::Repetition);
    EXPECT_EQ(node->GetCurve()->GetPreRepetition(), 2);
    EXPECT_EQ(node->GetCurve()->GetPostRepetition(), 3);

    // A node without a curve has no extrapolation to set and answers false, locked or not.
    CurveNodePtr inner(KFCurveNode::Create("inner", KFCurveNodeTypes::Vector));
    EXPECT_FALSE(inner->SetPreExtrapolation(KFCurveExtrapolation::Repetition));
}

TEST_F(CurveNodeTest, UniformStepsWithFlatTangents)
{
    CurveNodePtr node(KFCurveNode::Create("n", KFCurveNodeTypes::Vector));
    node->AddChild(KeyedLeaf("X", {{0, 0}, {1, 1}, {2, 2}}, KFCurveKeyFlag::Cubic));
    KFCurve* curve = node->GetChild(0)->GetCurve();
    // The values rise 0, 1, 2, so an automatic tangent would not be flat by itself. Both sides are
    // therefore set to 0 by hand.
    curve->KeySetTangentMode(1, KFCurveKeyFlag::TangeantAuto);
    curve->KeySetLeftAuto(1, 0.0f);
    curve->KeySetRightAuto(1, 0.0f);
    EXPECT_TRUE(node->IsUniformStepWithFlatTangents(Sec(1)));
    EXPECT_FALSE(node->IsUniformStepWithFlatTangents(Sec(0.5)));
    // The gaps are now 1, 1 and 3 s, so the spacing is no longer even, and the time asked for lies
    // past the last key.
    AddKey(*curve, 5, 1.0f, KFCurveKeyFlag::Cubic);
    EXPECT_FALSE(node->IsUniformStepWithFlatTangents(Sec(10)));
}
