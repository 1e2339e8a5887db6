// The unroll filter: closest Euler triples, refusals, forced auto tangents
// and the rotation-node form.

#include "tests/scene/animation/curve_filter_test_support.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/zev_anim_curve_filter_unroll.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_rotation_order.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_quaternion.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

class UnrollTest : public CurveFilterTest {
protected:
    void MakeRotation(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z,
                      uint32_t interpolation = KFCurveKeyFlag::Linear, uint32_t mode = 0)
    {
        curves[0] = NewCurve(x, interpolation, mode);
        curves[1] = NewCurve(y, interpolation, mode);
        curves[2] = NewCurve(z, interpolation, mode);
    }

    ZevAnimCurve* curves[3] = {};
};

} // namespace

TEST_F(UnrollTest, KeysTakeTheTripleClosestToTheKeyBefore)
{
    struct Case {
        std::vector<float> x;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {{170.0f, -170.0f}, {170.0f, 190.0f}},
        // The first key is compared with (0, 0, 0).
        {{350.0f, 355.0f}, {-10.0f, -5.0f}},
        {{0.0f, 350.0f, 700.0f}, {0.0f, -10.0f, -20.0f}},
        // A single key is left alone.
        {{350.0f}, {350.0f}},
    };
    for (const Case& c : cases) {
        const std::vector<float> zeros(c.x.size(), 0.0f);
        MakeRotation(c.x, zeros, zeros);
        ZevAnimCurveFilterUnroll unroll;
        ZevStatus status;
        EXPECT_TRUE(unroll.Apply(curves, 3, &status)) << status.GetErrorText();
        EXPECT_EQ(Values(curves[0]), c.expected);
        EXPECT_EQ(Values(curves[1]), zeros);
    }
}

TEST_F(UnrollTest, RefusalsLeaveTheCurvesAlone)
{
    MakeRotation({170.0f, -170.0f}, {0.0f, 0.0f}, {0.0f, 0.0f});
    ZevAnimCurveFilterUnroll unroll;
    ZevStatus status;
    EXPECT_FALSE(unroll.Apply(curves, 2, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "Number of animation curves is not 3");
    EXPECT_FALSE(unroll.NeedApply(curves, 2, &status));
    EXPECT_TRUE(unroll.NeedApply(curves, 3, &status));

    ZevAnimCurve* missing[3] = {curves[0], nullptr, curves[2]};
    EXPECT_FALSE(unroll.Apply(missing, 3, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "Not enough animation curves found");

    ZevAnimCurve* empty[3] = {NewCurve({}), NewCurve({}), NewCurve({})};
    EXPECT_FALSE(unroll.Apply(empty, 3, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "No keys");

    // Outside any scene there is nowhere for the working copies.
    ZevAnimCurve* loose = ZevAnimCurve::Create(manager, "loose");
    loose->KeyAdd(Seconds(0.0));
    ZevAnimCurve* outside[3] = {loose, curves[1], curves[2]};
    EXPECT_FALSE(unroll.Apply(outside, 3, &status));
    EXPECT_TRUE(status.IsError());
    loose->Destroy();

    EXPECT_EQ(Values(curves[0]), (std::vector<float>{170.0f, -170.0f}));
    // The single-curve, object and stack forms never apply.
    EXPECT_FALSE(unroll.Apply(curves[0], &status));
}

TEST_F(UnrollTest, ForcedAutoTangentsFlattenFlippedUserKeys)
{
    // (180, 180, 180) is the rotation (0, 0, 0) written the other way.
    MakeRotation({0.0f, 180.0f, 200.0f}, {0.0f, 180.0f, 180.0f}, {0.0f, 180.0f, 180.0f}, KFCurveKeyFlag::Cubic,
                 KFCurveKeyFlag::TangeantUser);
    for (ZevAnimCurve* curve : curves) {
        curve->KeySetRightDerivative(0, 5.0f);
        curve->KeySetLeftDerivative(1, 5.0f);
        curve->KeySetRightDerivative(1, 5.0f);
    }
    ZevAnimCurveFilterUnroll unroll;
    unroll.SetForceAutoTangents(true);
    ASSERT_TRUE(unroll.Apply(curves, 3));
    for (ZevAnimCurve* curve : curves) {
        EXPECT_NEAR(curve->KeyGetValue(1), 0.0f, 1e-4);
        EXPECT_EQ(curve->KeyGetTangentMode(1, true), 0x6100u);
        EXPECT_EQ(curve->KeyGetLeftDerivative(1), 0.0f);
        EXPECT_EQ(curve->KeyGetRightDerivative(1), 0.0f);
        // Key 0 was not flipped and keeps its user tangent.
        EXPECT_EQ(curve->KeyGetTangentMode(0), KFCurveKeyFlag::TangeantUser);
        EXPECT_EQ(curve->KeyGetRightDerivative(0), 5.0f);
    }
}

TEST_F(UnrollTest, PathQualityComparesTheTrueRotationWithTheEulerChange)
{
    ZevAnimCurveFilterUnroll unroll;
    const ZevVector4 origin(0.0, 0.0, 0.0);
    EXPECT_EQ(unroll.PathQuality(origin, origin), 100.0);
    // A plain turn about X: the Euler change is the rotation.
    EXPECT_NEAR(unroll.PathQuality(origin, ZevVector4(30.0, 0.0, 0.0)), 1.0, 1e-9);
    // A long way round to no rotation at all.
    EXPECT_LT(unroll.PathQuality(origin, ZevVector4(180.0, 180.0, 180.0)), 1e-6);
}

// The quality through whole matrices, as the filter's result depends on it:
// the filter may build the blocks its own way but must reach the same bits.
TEST_F(UnrollTest, PathQualityMatchesTheWholeMatrixDecompositionBitForBit)
{
    ZevAnimCurveFilterUnroll unroll;
    const ZevVector4 cases[][2] = {
        {ZevVector4(0.0, 0.0, 0.0), ZevVector4(30.0, 0.0, 0.0)},
        {ZevVector4(10.0, 20.0, 30.0), ZevVector4(12.5, 21.0, 29.0)},
        {ZevVector4(-170.0, 89.9999, 45.0), ZevVector4(175.0, 90.0, -40.0)},     // through gimbal lock
        {ZevVector4(0.0, 90.0, 0.0), ZevVector4(1e-7, 90.0, 0.0)},               // locked both ends
        {ZevVector4(359.0, -721.0, 1080.5), ZevVector4(-1.0, -1.0, 0.5)},       // whole turns apart
        {ZevVector4(100.0, 170.0, -100.0), ZevVector4(-80.0, 10.0, 80.0)},      // the alternative triple
        {ZevVector4(179.0, 0.0, 0.0), ZevVector4(-179.0, 0.0, 0.0)},            // near a half turn
        {ZevVector4(3.0, -4.0, 5.0), ZevVector4(183.0, 184.0, 185.0)},          // trace below zero
    };
    for (const auto& pair : cases) {
        ZevAffineMatrix from;
        ZevAffineMatrix to;
        from.SetRotation(pair[0]);
        to.SetRotation(pair[1]);
        const ZevQuaternion q = (from.Inverse() * to).GetQuaternion();
        const double angle = 2.0 * std::acos(std::clamp(q[3], -1.0, 1.0)) * 57.29577951308232;
        double d2 = 0.0;
        for (int axis = 0; axis < 3; ++axis)
            d2 += (pair[0][axis] - pair[1][axis]) * (pair[0][axis] - pair[1][axis]);
        const double whole = angle * angle / d2;
        const double quality = unroll.PathQuality(pair[0], pair[1]);
        EXPECT_EQ(std::memcmp(&whole, &quality, sizeof(double)), 0)
            << pair[0][0] << " " << pair[0][1] << " " << pair[0][2] << ": " << whole << " vs " << quality;
    }
}

TEST_F(UnrollTest, RotationNodeFormChecksTheNodeAndUnrollsItsCurves)
{
    ZevObject* holder = ZevObject::Create(scene, "holder");
    ZevProperty rotation =
        ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::LclRotation), "Lcl Rotation");
    ZevAnimCurveNode* node = ZevAnimCurveNode::CreateTypedCurveNode(rotation, scene);
    ASSERT_NE(node, nullptr);
    ZevAnimCurveFilterUnroll unroll;
    ZevStatus status;
    EXPECT_FALSE(unroll.Apply(node, &status));
    EXPECT_EQ(std::string(status.GetErrorText()),
              "At least one of the 3 channels should have one or more animation keys");

    const float x[3] = {0.0f, 170.0f, -170.0f};
    ZevAnimCurve* made[3];
    for (unsigned int c = 0; c < 3; ++c) {
        made[c] = node->CreateCurve(node->GetName(), c);
        ASSERT_NE(made[c], nullptr);
        for (int k = 0; k < 3; ++k)
            made[c]->KeySet(k, Seconds(k), c == 0 ? x[k] : 0.0f, KFCurveKeyFlag::Linear, 0, 0.0f, 0.0f, 0,
                            kKFCurveOneThird, kKFCurveOneThird, 0.0f, 0.0f);
    }
    EXPECT_TRUE(unroll.NeedApply(node, &status));
    EXPECT_TRUE(unroll.Apply(node, &status)) << status.GetErrorText();
    EXPECT_EQ(Values(made[0]), (std::vector<float>{0.0f, 170.0f, 190.0f}));
    EXPECT_EQ(node->GetKFCurveNode(true), nullptr);

    ZevProperty offset = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::Vector), "Offset");
    ZevAnimCurveNode* other = ZevAnimCurveNode::CreateTypedCurveNode(offset, scene);
    other->CreateCurve(other->GetName(), 0u)->KeyAdd(Seconds(0.0));
    EXPECT_FALSE(unroll.NeedApply(other, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "Not an Euler rotation node");
}

TEST_F(UnrollTest, RotationNodeSpanContinuesFromTheInputAndShiftsTheKeysAfter)
{
    ZevObject* holder = ZevObject::Create(scene, "holder");
    ZevProperty rotation =
        ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::LclRotation), "Lcl Rotation");
    ZevAnimCurveNode* node = ZevAnimCurveNode::CreateTypedCurveNode(rotation, scene);
    const float x[4] = {0.0f, 350.0f, 700.0f, 20.0f};
    ZevAnimCurve* made[3];
    for (unsigned int c = 0; c < 3; ++c) {
        made[c] = node->CreateCurve(node->GetName(), c);
        for (int k = 0; k < 4; ++k)
            made[c]->KeySet(k, Seconds(k), c == 0 ? x[k] : 0.0f, KFCurveKeyFlag::Linear, 0, 0.0f, 0.0f, 0,
                            kKFCurveOneThird, kKFCurveOneThird, 0.0f, 0.0f);
    }
    ZevAnimCurveFilterUnroll unroll;
    unroll.SetStartTime(Seconds(1.0));
    unroll.SetStopTime(Seconds(2.0));
    ZevStatus status;
    ASSERT_TRUE(unroll.Apply(node, &status)) << status.GetErrorText();
    // 700 comes next to 350; the key after the span follows it by a turn.
    EXPECT_EQ(Values(made[0]), (std::vector<float>{0.0f, 350.0f, 340.0f, -340.0f}));
    EXPECT_EQ(Values(made[1]), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST_F(UnrollTest, TestedPathKeepsTheOlderReferenceAcrossAGimbalSlide)
{
    ZevAnimCurveFilterUnroll unroll;
    // Near Y = 90 sliding X and Z together is hardly any rotation.
    const ZevVector4 first(0.0, 89.0, 0.0);
    ZevVector4 slide(40.0, 89.0, 40.0);
    if (unroll.PathQuality(first, slide) >= 0.25)
        slide = ZevVector4(40.0, 89.0, -40.0);
    const ZevRotationOrder order(0);
    ZevVector4 slid;
    order.V2VRef(slid, slide, first);
    ASSERT_LT(unroll.PathQuality(first, slid), 0.25);
    const ZevVector4 third(200.0, 60.0, 10.0);
    ZevVector4 againstFirst;
    ZevVector4 againstSlide;
    order.V2VRef(againstFirst, third, first);
    order.V2VRef(againstSlide, third, slid);
    ASSERT_GT(std::fabs(againstFirst[0] - againstSlide[0]) + std::fabs(againstFirst[2] - againstSlide[2]), 1.0);

    auto run = [&](bool testPath) {
        MakeRotation({0.0f, static_cast<float>(slide[0]), 200.0f}, {89.0f, 89.0f, 60.0f},
                     {0.0f, static_cast<float>(slide[2]), 10.0f});
        ZevAnimCurveFilterUnroll filter;
        filter.SetTestPath(testPath);
        filter.SetPathThreshold(0.25);
        EXPECT_TRUE(filter.Apply(curves, 3));
        return ZevVector4(curves[0]->KeyGetValue(2), curves[1]->KeyGetValue(2), curves[2]->KeyGetValue(2));
    };
    const ZevVector4 tested = run(true);
    const ZevVector4 plain = run(false);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(tested[axis], againstFirst[axis], 1e-3) << axis;
        EXPECT_NEAR(plain[axis], againstSlide[axis], 1e-3) << axis;
    }
}

// A key with a value that is not a number stays as it is and takes no part
// in unrolling the keys after it.
TEST_F(UnrollTest, KeysThatAreNotNumbersAreLeftAloneAndSkipped)
{
    const float nan = std::nanf("");
    MakeRotation({170.0f, nan, -170.0f, -160.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
    ZevAnimCurveFilterUnroll unroll;
    ZevStatus status;
    EXPECT_TRUE(unroll.Apply(curves, 3, &status)) << status.GetErrorText();
    const std::vector<float> x = Values(curves[0]);
    ASSERT_EQ(x.size(), 4u);
    EXPECT_EQ(x[0], 170.0f);
    EXPECT_TRUE(std::isnan(x[1]));
    EXPECT_EQ(x[2], 190.0f);
    EXPECT_EQ(x[3], 200.0f);
    EXPECT_EQ(Values(curves[1]), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(Values(curves[2]), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
}
