// Curve-node evaluation: layers combined by type, the quaternion base, the
// candidate cache, time warps, rotation interpolation modes, Euler offsets
// and rotation-aware key replacement.

#include "tests/scene/animation/curvenode/curve_node_test_support.h"

#include "scene/animation/curvenode/kfcurve_quaternion_toolkit.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// An Euler rotation node whose X, Y, Z curves hold the given keys.
CurveNodePtr RotationNode(std::initializer_list<std::pair<double, float>> x,
                          std::initializer_list<std::pair<double, float>> y,
                          std::initializer_list<std::pair<double, float>> z,
                          uint32_t interpolation = KFCurveKeyFlag::Linear)
{
    CurveNodePtr node(KFCurveNode::Create("R", KFCurveNodeTypes::LclRotation, 2));
    node->AddChild(KeyedLeaf("X", x, interpolation));
    node->AddChild(KeyedLeaf("Y", y, interpolation));
    node->AddChild(KeyedLeaf("Z", z, interpolation));
    return node;
}

// Evaluation through the candidate cache must not read the curves, so the
// tests change them behind its back.
void BreakCurves(KFCurveNode& node, float value)
{
    if (KFCurve* curve = node.GetCurve()) {
        curve->KeyClear();
        curve->SetValue(value);
        curve->ClearCandidate();
    }
    for (int i = 0; i < node.GetChildCount(); ++i)
        BreakCurves(*node.GetChild(i), value);
}

} // namespace

TEST_F(CurveNodeTest, LayersCombineByLayerType)
{
    struct Case {
        int layerType;
        double expected;
    };
    for (const Case& c : {Case{1, 5.0}, Case{0, 5.0}, Case{3, 6.0}}) {
        CurveNodePtr node = NodeWithCurves(KFCurveNodeTypes::Vector);
        node->SetLayerType(c.layerType);
        const double base[3] = {3.0, 3.0, 3.0};
        node->SetDefaultValues(base);
        node->EnsureLayer(1);
        const double layer[3] = {2.0, 2.0, 2.0};
        node->FindLayer(1)->SetDefaultValues(layer);
        double values[3];
        EXPECT_EQ(node->Evaluate(values, Sec(0.3)), values + 3);
        for (double value : values)
            EXPECT_EQ(value, c.expected) << c.layerType;
    }

    // An own curve combines alone.
    CurveNodePtr number(KFCurveNode::Create("n", KFCurveNodeTypes::Number, 3));
    number->SetCurve(KFCurve::Create(), true);
    number->GetCurve()->SetValue(3.0f);
    number->EnsureLayer(2);
    number->FindLayer(2)->GetCurve()->SetValue(2.0f);
    double value = 0.0;
    number->Evaluate(&value, Sec(0));
    EXPECT_EQ(value, 6.0);
}

TEST_F(CurveNodeTest, QuaternionBaseEvaluatesToEulerAngles)
{
    CurveNodePtr node = NodeWithCurves(KFCurveNodeTypes::LclRotation);
    node->SetLayerType(4);
    double values[4] = {9, 9, 9, 9};
    EXPECT_EQ(node->GetValueCount(), 3);
    EXPECT_EQ(node->Evaluate(values, Sec(0)), values + 3);
    EXPECT_NEAR(values[0], 0.0, 1e-9);
    EXPECT_NEAR(values[1], 0.0, 1e-9);
    EXPECT_NEAR(values[2], 0.0, 1e-9);
    EXPECT_EQ(values[3], 9.0);

    // Base a quarter turn about Z, a layer another quarter: 180 degrees.
    const double s = std::sqrt(0.5);
    const double quarter[4] = {0, 0, s, s};
    node->SetDefaultValues(quarter);
    node->EnsureLayer(1);
    node->FindLayer(1)->SetDefaultValues(quarter);
    node->Evaluate(values, Sec(0));
    EXPECT_NEAR(std::fabs(values[2]), 180.0, 1e-6);
}

TEST_F(CurveNodeTest, SecondEvaluationWithCandidatesReadsNoCurve)
{
    CurveNodePtr node = NodeWithCurves(KFCurveNodeTypes::Vector);
    for (int c = 0; c < 3; ++c)
        AddKey(*node->GetChild(c)->GetCurve(), 0, static_cast<float>(c));
    double first[3], second[3];
    node->EvaluateUsingCandidates(first, Sec(1));
    EXPECT_TRUE(node->HasValidCandidate());
    BreakCurves(*node, 100.0f);
    node->EvaluateUsingCandidates(second, Sec(1));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(second[c], first[c]);
    // Another time reads the curves again.
    node->EvaluateUsingCandidates(second, Sec(2));
    EXPECT_EQ(second[0], 100.0);
}

TEST_F(CurveNodeTest, WideNodesEvaluateWithoutTheFourValueCache)
{
    CurveNodePtr matrix = NodeWithCurves(KFCurveNodeTypes::Matrix);
    ASSERT_EQ(matrix->GetChildCount(), 16);
    double defaults[16];
    for (int i = 0; i < 16; ++i)
        defaults[i] = i + 1.0;
    matrix->SetDefaultValues(defaults);
    matrix->EnsureLayer(1);
    matrix->FindLayer(1)->SetDefaultValues(defaults);
    double values[17];
    values[16] = -7.0;
    EXPECT_EQ(matrix->EvaluateUsingCandidates(values, Sec(0)), values + 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(values[i], 2.0 * (i + 1.0)) << i;
    EXPECT_EQ(values[16], -7.0);
    EXPECT_FALSE(matrix->HasValidCandidate());
    // Every time reads the curves.
    BreakCurves(*matrix->FindLayer(1), 0.0f);
    matrix->EvaluateUsingCandidates(values, Sec(0));
    EXPECT_EQ(values[15], 16.0);
}

TEST_F(CurveNodeTest, TimeWarpMapsTheTimeBeforeEvaluation)
{
    CurveNodePtr node(KeyedLeaf("X", {{0, 0}, {10, 100}}));
    KFCurveNode* warp = KeyedLeaf("warp", {{0, 0}, {1, 5}});
    node->SetTimeWarp(warp);
    double value = 0.0;
    node->Evaluate(&value, Sec(1));
    EXPECT_NEAR(value, 50.0, 1e-3);
}

TEST_F(CurveNodeTest, RotationModesInterpolateThroughQuaternions)
{
    struct Case {
        int mode;
        double z;
    };
    // (0, 0, 0) at 0 s to (0, 0, 90) at 1 s; the curves alone give 45
    // too, so a key pattern that bends them tells the modes apart.
    for (const Case& c : {Case{2, 45.0}, Case{3, 45.0}, Case{4, 45.0}, Case{1, 45.0}}) {
        CurveNodePtr node = RotationNode({{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}, {{0, 0}, {1, 90}});
        node->SetQuaternionInterpolation(c.mode);
        double values[3];
        EXPECT_EQ(node->Evaluate(values, Sec(0.5)), values + 3);
        EXPECT_NEAR(values[0], 0.0, 1e-6) << c.mode;
        EXPECT_NEAR(values[1], 0.0, 1e-6) << c.mode;
        EXPECT_NEAR(values[2], c.z, 1e-6) << c.mode;
    }

    // About two axes at once the slerp differs from the curves.
    CurveNodePtr node = RotationNode({{0, 0}, {1, 90}}, {{0, 0}, {1, 0}}, {{0, 0}, {1, 90}});
    double curves[3], slerp[3];
    node->Evaluate(curves, Sec(0.5));
    EXPECT_NEAR(curves[0], 45.0, 1e-6);
    node->SetQuaternionInterpolation(2);
    node->Evaluate(slerp, Sec(0.5));
    const double from[4] = {0, 0, 0, 1};
    ZevAffineMatrix end;
    end.SetRotationOnly(ZevVector4(90, 0, 90));
    const ZevQuaternion endQ = end.GetQuaternionOnly();
    double half[4];
    QuaternionSlerp(half, from, endQ.Buffer(), 0.5);
    ZevAffineMatrix halfMatrix;
    halfMatrix.SetQuaternionOnly(ZevQuaternion(half[0], half[1], half[2], half[3]));
    const ZevVector4 halfAngles = halfMatrix.GetRotationOnly();
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(slerp[k], halfAngles[k], 1e-6) << k;
    EXPECT_GT(std::fabs(slerp[1] - curves[1]), 1.0);

    // On a key every mode gives the key values.
    node->Evaluate(slerp, Sec(1));
    EXPECT_NEAR(slerp[0], 90.0, 1e-6);
    EXPECT_NEAR(slerp[2], 90.0, 1e-6);
}

TEST_F(CurveNodeTest, StepAwareModeHoldsConstantKeys)
{
    for (const bool toNext : {false, true}) {
        CurveNodePtr node =
            RotationNode({{0, 0}, {1, 0}}, {{0, 0}, {1, 0}}, {{0, 10}, {1, 80}}, KFCurveKeyFlag::Constant);
        if (toNext)
            node->GetChild(0)->GetCurve()->KeySetConstantMode(0, KFCurveKeyFlag::ConstantNext);
        node->SetQuaternionInterpolation(4);
        double values[3];
        node->Evaluate(values, Sec(0.4));
        EXPECT_NEAR(values[2], toNext ? 80.0 : 10.0, 1e-6) << toNext;
    }
}

TEST_F(CurveNodeTest, KeyTangentModeFollowsCubicKeys)
{
    // Cubic auto keys on Z only: the quaternion cubic stays on the Z axis
    // and keeps close to the curve, unlike the spherical linear mode.
    CurveNodePtr node =
        RotationNode({{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {1, 40}, {2, 60}}, KFCurveKeyFlag::Cubic);
    double plain[3];
    node->EvaluateCurves(plain, Sec(1.25));
    node->SetQuaternionInterpolation(1);
    double values[3];
    node->Evaluate(values, Sec(1.25));
    EXPECT_NEAR(values[0], 0.0, 1e-6);
    EXPECT_NEAR(values[1], 0.0, 1e-6);
    EXPECT_NEAR(values[2], plain[2], 0.05);
    EXPECT_GT(std::fabs(values[2] - 45.0), 1.0);
    node->SetQuaternionInterpolation(2);
    node->Evaluate(values, Sec(1.25));
    EXPECT_NEAR(values[2], 45.0, 1e-6);

    node->SetQuaternionInterpolation(1);
    ZevQuaternion points[4];
    ASSERT_TRUE(node->GetQuaternionBezierPoints(Sec(1.5), points));
    ZevAffineMatrix key;
    key.SetRotationOnly(ZevVector4(0, 0, 40));
    EXPECT_NEAR(std::fabs(points[0].DotProduct(key.GetQuaternionOnly())), 1.0, 1e-9);
    node->SetQuaternionInterpolation(0);
    EXPECT_FALSE(node->GetQuaternionBezierPoints(Sec(1.5), points));
}

TEST_F(CurveNodeTest, EulerOffsetsBringATripleNextToAnother)
{
    CurveNodePtr node = NodeWithCurves(KFCurveNodeTypes::LclRotation);
    const double from[3] = {0, 0, 0};
    const double to[3] = {0, 0, 350};
    double offsets[3];
    EXPECT_FALSE(node->GetEulerOffsets(offsets, from, to));
    EXPECT_EQ(offsets[0], 0.0);
    EXPECT_EQ(offsets[1], 0.0);
    EXPECT_EQ(offsets[2], 360.0);

    // MakeEulerClosest uses the previous key as the reference.
    CurveNodePtr keyed = RotationNode({{0, 0}}, {{0, 0}}, {{0, 350}});
    const double in[3] = {0, 0, 10};
    double out[3] = {1, 1, 1};
    keyed->MakeEulerClosest(out, in, Sec(1));
    EXPECT_NEAR(out[2], 370.0, 1e-9);
    double untouched[3] = {1, 1, 1};
    keyed->MakeEulerClosest(untouched, in, Sec(0));
    EXPECT_EQ(untouched[2], 1.0);
}

TEST_F(CurveNodeTest, ReplaceKeysKeepsRotationsContinuous)
{
    // This node turns to 350 about Z before the span; the source's keys
    // start at 0: they are inserted a whole turn up.
    CurveNodePtr target = RotationNode({{0, 0}, {1, 0}, {3, 0}}, {{0, 0}, {1, 0}, {3, 0}}, {{0, 0}, {1, 350}, {3, 350}});
    CurveNodePtr source = RotationNode({{1, 0}, {2, 20}}, {{1, 0}, {2, 0}}, {{1, 0}, {2, 10}});
    target->ReplaceKeys(*source, Sec(1), Sec(2), false, false, ZevTime(0));
    KFCurve* z = target->GetChild(2)->GetCurve();
    const double inserted = z->Evaluate(Sec(2));
    EXPECT_NEAR(inserted, 370.0, 1e-3);

    // A plain node takes the source's keys as they are.
    CurveNodePtr plainTarget(KeyedLeaf("n", {{0, 1}, {5, 1}}));
    CurveNodePtr plainSource(KeyedLeaf("n", {{1, 7}, {2, 8}}));
    plainTarget->ReplaceKeys(*plainSource, Sec(1), Sec(2), false, false, ZevTime(0));
    EXPECT_NEAR(plainTarget->GetCurve()->Evaluate(Sec(2)), 8.0, 1e-6);
}

TEST_F(CurveNodeTest, QuaternionToolkit)
{
    const double a[4] = {0, 0, 0, 1};
    const double s = std::sqrt(0.5);
    const double b[4] = {0, 0, s, s};
    double out[4];
    QuaternionSlerp(out, a, b, 0.5);
    const double expectedZ = std::sin(M_PI / 8.0);
    EXPECT_NEAR(out[2], expectedZ, 1e-12);
    EXPECT_NEAR(out[3], std::cos(M_PI / 8.0), 1e-12);
    // Nearly equal rotations fall back to linear weights.
    QuaternionSlerp(out, a, a, 0.3);
    EXPECT_EQ(out[3], 1.0);
    // The shorter arc: -b is b.
    const double minusB[4] = {0, 0, -s, -s};
    QuaternionSlerp(out, a, minusB, 0.5);
    EXPECT_NEAR(out[2], expectedZ, 1e-12);

    QuaternionDouble(out, a, b);
    EXPECT_NEAR(out[2], 2 * s * s, 1e-12);
    EXPECT_NEAR(out[3], 2 * s * s - 1, 1e-12);
    const double p[4] = {1, 2, 3, 4};
    QuaternionBezier4(out, p, p, p, p, 0.7);
    EXPECT_NEAR(out[3], 4.0, 1e-12);
    EXPECT_EQ(VectorDot(p, p, 4), 30.0);
    VectorAdd(out, p, p, 4);
    EXPECT_EQ(out[1], 4.0);
    VectorScale(out, p, 0.5, 2);
    EXPECT_EQ(out[1], 1.0);
    // Rotations of 0, 90 and 180 degrees about one axis: the control after
    // 90 lies a third of the way on, at 120.
    const double c[4] = {0, 0, 1, 0};
    QuaternionBezierControl(out, a, b, c, true);
    EXPECT_NEAR(out[0], 0.0, 1e-12);
    EXPECT_NEAR(std::atan2(out[2], out[3]) * 2.0 * 180.0 / M_PI, 120.0, 1e-9);
}

// Rotation keys at the first and last ticks of the time type: every
// quaternion mode reckons the interval around a time, its neighbours and
// a third of it without a tick difference overflowing, and gives the keys
// their own angles.
TEST_F(CurveNodeTest, RotationKeysAtTheEndsOfTimeInterpolateInEveryMode)
{
    const std::vector<int64_t> times = {INT64_MIN, -1, INT64_MAX};
    const float angles[] = {10.0f, 40.0f, 70.0f};
    for (const uint32_t mode :
         {KFCurveKeyFlag::TangeantAuto, KFCurveKeyFlag::TangeantTCB, KFCurveKeyFlag::TangeantUser}) {
        CurveNodePtr node(KFCurveNode::Create("R", KFCurveNodeTypes::LclRotation, 2));
        for (const char* channel : {"X", "Y", "Z"}) {
            KFCurveNode* leaf = KFCurveNode::Create(channel, KFCurveNodeTypes::Number);
            KFCurve* curve = KFCurve::Create();
            for (size_t k = 0; k < times.size(); ++k) {
                const float value = std::string(channel) == "Z" ? angles[k] : 0.0f;
                KFCurveKeyData data;
                KFCurve::FillKeyData(data, ZevTime(times[k]), value, KFCurveKeyFlag::Cubic, mode, 0.5f, 0.0f, 0,
                                     kKFCurveOneThird, kKFCurveOneThird, 0.0f, 0.0f);
                curve->KeyAdd(ZevTime(times[k]), data);
            }
            leaf->SetCurve(curve, true);
            node->AddChild(leaf);
        }
        for (int interpolation = 1; interpolation <= 4; ++interpolation) {
            SCOPED_TRACE("tangent mode " + std::to_string(mode) + ", quaternion mode " + std::to_string(interpolation));
            node->SetQuaternionInterpolation(interpolation);
            for (const int64_t t : {INT64_MIN, INT64_MIN + 1, INT64_MIN / 2, int64_t{-2}, int64_t{-1}, int64_t{0},
                                    INT64_MAX / 2, INT64_MAX - 1, INT64_MAX}) {
                double values[3];
                node->Evaluate(values, ZevTime(t));
                for (const double value : values)
                    EXPECT_TRUE(std::isfinite(value)) << t;
                ZevQuaternion points[4];
                node->GetQuaternionBezierPoints(ZevTime(t), points);
            }
            for (size_t k = 0; k < times.size(); ++k) {
                double values[3];
                node->Evaluate(values, ZevTime(times[k]));
                EXPECT_NEAR(values[0], 0.0, 1e-4) << times[k];
                EXPECT_NEAR(values[1], 0.0, 1e-4) << times[k];
                EXPECT_NEAR(values[2], angles[k], 1e-4) << times[k];
            }
        }
    }
}
