// Candidate values of curve nodes: setting a total, reading and pushing it
// to a layer, keying it, resetting, and snapshots.

#include "tests/scene/animation/curvenode/curve_node_test_support.h"

TEST_F(CurveNodeTest, KeylessCandidateBecomesTheValueAtEveryTime)
{
    CurveNodePtr node = NodeWithCurves(KFCurveNodeTypes::LclTranslation);
    const double total[3] = {1.0, -2.0, 3.5};
    // The returned pointer stands behind the last value taken: three channels, so total + 3.
    // CopyCandidateValues below follows the same rule for its target.
    EXPECT_EQ(node->SetCandidate(Sec(4), total, 0), total + 3);
    EXPECT_TRUE(node->HasValidCandidate());
    EXPECT_EQ(node->GetCandidateState(), KFCurveNode::kCandidateSet);
    EXPECT_EQ(node->GetCandidateTime(), Sec(4));
    double copied[4] = {};
    EXPECT_EQ(node->CopyCandidateValues(copied), copied + 3);
    EXPECT_EQ(copied[1], -2.0);
    // With no keys the candidate becomes the value of the curves themselves. Times before, at and
    // after the candidate's 4 s must therefore give the same result.
    for (double seconds : {-3.0, 0.0, 4.0, 17.0}) {
        double values[3];
        node->Evaluate(values, Sec(seconds));
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(values[c], total[c]) << seconds;
    }
    // Layers below it are taken out: the base holds the rest.
    CurveNodePtr layered = NodeWithCurves(KFCurveNodeTypes::LclTranslation);
    layered->EnsureLayer(1);
    const double layer[3] = {1.0, 1.0, 1.0};
    layered->FindLayer(1)->SetDefaultValues(layer);
    layered->SetCandidate(Sec(0), total, 0);
    double values[3];
    layered->Evaluate(values, Sec(9));
    EXPECT_EQ(values[1], -2.0);
    // The layer adds 1, so the base gets -2 - 1 = -3, and evaluating both together returns the -2
    // that was asked for.
    EXPECT_EQ(layered->GetChild(1)->GetCurve()->GetValue(), -3.0f);
}

TEST_F(CurveNodeTest, CandidatesGoToTheLayerTheyAreReadFor)
{
    CurveNodePtr node(KFCurveNode::Create("n", KFCurveNodeTypes::Number, 1));
    node->SetCurve(KFCurve::Create(), true);
    AddKey(*node->GetCurve(), 0, 4.0f);
    node->EnsureLayer(2);
    AddKey(*node->FindLayer(2)->GetCurve(), 0, 1.0f);

    double value = 0.0;
    ZevTime time(0);
    // No layer 5 and nothing pending: the neutral value, and no node.
    EXPECT_EQ(node->GetCandidateForLayer(&value, time, 5), nullptr);
    EXPECT_EQ(value, 0.0);

    const double total = 10.0;
    node->SetCandidate(Sec(1), &total, 2);
    EXPECT_EQ(node->GetCandidateForLayer(&value, time, 5), nullptr);
    // The total of 10 less everything below layer 5, which is 4 from the base and 1 from layer 2,
    // leaves 5.
    EXPECT_EQ(value, 5.0);
    EXPECT_EQ(time, Sec(1));
    EXPECT_EQ(node->GetCandidateForLayer(&value, time, 2), node->FindLayer(2));
    // For layer 2 only the base is taken out, 10 - 4 = 6. The layer's own 1 does not count,
    // because the candidate is to replace it.
    EXPECT_EQ(value, 6.0);
    EXPECT_EQ(time, Sec(1));
    // Reading for a layer that exists does more than compute: it hands the value to that layer's
    // curve and marks the candidate as pushed.
    EXPECT_EQ(node->GetCandidateState(), KFCurveNode::kCandidatePushed);
    EXPECT_EQ(node->FindLayer(2)->GetCurve()->GetCandidateValue(), 6.0f);

    // The pushed candidate shows in evaluation with candidates only.
    double evaluated = 0.0;
    node->Evaluate(&evaluated, Sec(1));
    // Plain evaluation still adds the keys, 4 + 1 = 5, and ignores the pending total of 10.
    EXPECT_EQ(evaluated, 5.0);
    // One reset on the base must also clear the candidates that were pushed into the layer and its
    // curve.
    node->ResetCandidates(0, true);
    EXPECT_FALSE(node->HasValidCandidate());
    EXPECT_FALSE(node->FindLayer(2)->HasValidCandidate());
    EXPECT_FALSE(node->FindLayer(2)->GetCurve()->HasCandidate());
}

TEST_F(CurveNodeTest, KeyingACandidateKeysTheLayer)
{
    CurveNodePtr node = NodeWithCurves(KFCurveNodeTypes::LclTranslation);
    for (int c = 0; c < 3; ++c)
        AddKey(*node->GetChild(c)->GetCurve(), 0, 1.0f);
    node->EnsureLayer(1);
    const double total[3] = {3.0, 1.0, 1.0};
    node->SetCandidate(Sec(2), total, 1);
    // The infinite time stands for no time given, so the key lands at the candidate's 2 s. Its
    // value is what the base leaves over, 3 - 1 = 2 for X.
    EXPECT_TRUE(node->KeyCandidate(nullptr, 1, nullptr, false, KFCurveKeyFlag::Linear, 0, 0, false,
                                   ZevTime(ZevTime::kInfinite), 0.0));
    KFCurve* x = node->FindLayer(1)->GetChild(0)->GetCurve();
    ASSERT_EQ(x->KeyGetCount(), 1);
    EXPECT_EQ(x->KeyGetTime(0), Sec(2));
    EXPECT_EQ(x->KeyGetValue(0), 2.0f);
    // The base keeps its single key, since keying writes to the named layer alone.
    EXPECT_EQ(node->GetChild(0)->GetCurve()->KeyGetCount(), 1);
    EXPECT_FALSE(node->HasValidCandidate());
    double values[3];
    node->Evaluate(values, Sec(2));
    EXPECT_EQ(values[0], 3.0);

    // A neutral key at a given time.
    EXPECT_TRUE(node->KeyCandidate(nullptr, 1, nullptr, true, KFCurveKeyFlag::Linear, 0, 0, false, Sec(5), 0.0));
    // The neutral value of this adding layer is 0, so from 5 s on the base shows through
    // unchanged.
    EXPECT_EQ(x->KeyGetCount(), 2);
    EXPECT_EQ(x->KeyGetValue(1), 0.0f);

    // No candidate and no time: only a reset.
    const int keys = node->KeyGetCount(true);
    EXPECT_TRUE(node->KeyCandidate(nullptr, 1, nullptr, false, KFCurveKeyFlag::Linear, 0, 0, false,
                                   ZevTime(ZevTime::kInfinite), 0.0));
    EXPECT_EQ(node->KeyGetCount(true), keys);
}

TEST_F(CurveNodeTest, QuaternionNodesKeepEulerCandidates)
{
    CurveNodePtr node = NodeWithCurves(KFCurveNodeTypes::LclRotation);
    // Four channels hold the rotation as a quaternion, while callers still pass and read three
    // Euler angles.
    node->SetLayerType(4);
    const double euler[3] = {0.0, 0.0, 90.0};
    EXPECT_EQ(node->SetCandidate(Sec(0), euler, 0), euler + 3);
    double copied[4] = {};
    EXPECT_EQ(node->CopyCandidateValues(copied), copied + 3);
    EXPECT_EQ(copied[2], 90.0);
    double values[3];
    node->Evaluate(values, Sec(3));
    EXPECT_NEAR(values[2], 90.0, 1e-6);
    // A turn of 90 degrees about Z has the fourth component cos 45° = sqrt(0.5), so this channel
    // shows that the angles were converted on the way in.
    EXPECT_NEAR(node->GetChild(3)->GetCurve()->GetValue(), std::sqrt(0.5), 1e-6);
}

TEST_F(CurveNodeTest, RestoredSnapshotBringsBackCandidatesAndLayers)
{
    CurveNodePtr node = NodeWithCurves(KFCurveNodeTypes::Vector);
    node->EnsureLayer(1);
    const double total[3] = {4.0, 5.0, 6.0};
    node->SetCandidate(Sec(1), total, 0);
    KFCurveNodeSnapshot* snapshot = KFCurveNodeSnapshot::Create();
    node->TakeSnapshot(snapshot);
    ASSERT_NE(snapshot->nextLayer, nullptr);
    EXPECT_EQ(snapshot->nextLayer->layerId, 1);
    ASSERT_NE(snapshot->children[2], nullptr);
    // The curves have no keys, so the candidate had already become their value and the snapshot
    // holds 6 for the third channel.
    EXPECT_EQ(snapshot->children[2]->curveDefaultValue, 6.0);

    node->ResetCandidates(0, true);
    // Added after the snapshot was taken, so restoring has to remove layer 3 as well as bring back
    // the old values.
    node->EnsureLayer(3);
    const double other[3] = {0.0, 0.0, 0.0};
    node->SetDefaultValues(other);
    node->RestoreSnapshot(snapshot, true);
    EXPECT_EQ(node->FindLayer(3), nullptr);
    EXPECT_NE(node->FindLayer(1), nullptr);
    EXPECT_TRUE(node->HasValidCandidate());
    EXPECT_EQ(node->GetCandidateTime(), Sec(1));
    EXPECT_EQ(node->GetCandidateValues()[1], 5.0);
    EXPECT_EQ(node->GetChild(2)->GetCurve()->GetValue(), 6.0f);
    KFCurveNodeSnapshot::Destroy(snapshot);
    // Destroy must accept null, so callers need no check before it.
    KFCurveNodeSnapshot::Destroy(nullptr);
}

TEST_F(CurveNodeTest, WideNodesKeepFourCandidateValuesAndTheRestInTheirChannels)
{
    CurveNodePtr matrix = NodeWithCurves(KFCurveNodeTypes::Matrix);
    for (int c = 0; c < 16; ++c)
        AddKey(*matrix->GetChild(c)->GetCurve(), 0, 1.0f);
    matrix->EnsureLayer(1);
    // The totals run from 2 to 17 over a base of ones, so layer 1 must receive 1 to 16, a
    // different number in each channel.
    double total[16];
    for (int i = 0; i < 16; ++i)
        total[i] = i + 2.0;
    EXPECT_EQ(matrix->SetCandidate(Sec(1), total, 1), total + 16);
    EXPECT_EQ(matrix->GetCandidateValues()[3], 5.0);
    // The fifth entry is a marker. It must still be -1 afterwards, since only four values are kept
    // in the node and copied out.
    double copied[5] = {0, 0, 0, 0, -1};
    EXPECT_EQ(matrix->CopyCandidateValues(copied), copied + 4);
    EXPECT_EQ(copied[4], -1.0);

    double layer[16];
    ZevTime time;
    // All sixteen values come back although the node keeps four; those from index 4 on are taken
    // from the channels.
    ASSERT_EQ(matrix->GetCandidateForLayer(layer, time, 1), matrix->FindLayer(1));
    EXPECT_EQ(time, Sec(1));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(layer[i], total[i] - 1.0) << i;
}
