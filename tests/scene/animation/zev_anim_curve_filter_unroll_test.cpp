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
#include <random>
#include <string>
#include <vector>

namespace {

// Holds the X, Y and Z curves in the order the filter's array form expects them.
class UnrollTest : public CurveFilterTest {
protected:
    // Replaces all three curves with new ones, so a test can call it again for fresh input after
    // Apply has rewritten the keys. The three vectors need equal lengths to form whole triples.
    void MakeRotation(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z,
                      uint32_t interpolation = KFCurveKeyFlag::Linear, uint32_t mode = 0)
    {
        curves[0] = NewCurve(x, interpolation, mode);
        curves[1] = NewCurve(y, interpolation, mode);
        curves[2] = NewCurve(z, interpolation, mode);
    }

    ZevAnimCurve* curves[3] = {};
};

// Compares the bytes of the first three components, so 0.0 and -0.0 count as different and a NaN
// equals one with the same bits. The fourth component takes no part.
bool SameTripleBits(const ZevVector4& a, const ZevVector4& b)
{
    for (int axis = 0; axis < 3; ++axis) {
        const double x = a[axis];
        const double y = b[axis];
        if (std::memcmp(&x, &y, sizeof(double)) != 0)
            return false;
    }
    return true;
}

} // namespace

TEST_F(UnrollTest, KeysTakeTheTripleClosestToTheKeyBefore)
{
    struct Case {
        std::vector<float> x;
        std::vector<float> expected;
    };
    // Each key is measured against the already unrolled key before it, not against its input
    // value. -170 becomes 190 because that is 20 degrees from 170 instead of 340. In the third row
    // 350 becomes -10, and 700 then becomes 700 - 720 = -20, ten degrees further on.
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
        // Apply returns true even for the single key, which it does not change: 350 stays,
        // although a first key among several would be turned to -10.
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
    // The count is checked on its own: the three curves are valid here, and only the number passed
    // is wrong. NeedApply has to give the same answer as Apply.
    EXPECT_FALSE(unroll.Apply(curves, 2, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "Number of animation curves is not 3");
    EXPECT_FALSE(unroll.NeedApply(curves, 2, &status));
    EXPECT_TRUE(unroll.NeedApply(curves, 3, &status));

    // The count is right this time, so the refusal comes from the null entry and has its own text.
    ZevAnimCurve* missing[3] = {curves[0], nullptr, curves[2]};
    EXPECT_FALSE(unroll.Apply(missing, 3, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "Not enough animation curves found");

    ZevAnimCurve* empty[3] = {NewCurve({}), NewCurve({}), NewCurve({})};
    EXPECT_FALSE(unroll.Apply(empty, 3, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "No keys");

    // Outside any scene there is nowhere for the working copies.
    ZevAnimCurve* loose = ZevAnimCurve::Create(manager, "loose");
    // The curve gets a key so that it is not refused for being empty. The other two curves are
    // ordinary scene curves, which leaves the missing scene as the reason for the error.
    loose->KeyAdd(Seconds(0.0));
    ZevAnimCurve* outside[3] = {loose, curves[1], curves[2]};
    EXPECT_FALSE(unroll.Apply(outside, 3, &status));
    EXPECT_TRUE(status.IsError());
    loose->Destroy();

    // Checked after all the array refusals, so a failed call that had already written part of its
    // result would show up here as 190 in place of -170.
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
        // The slopes of 5 are markers. Key 1 must lose them when its tangents are recomputed, and
        // key 0 must still have its own at the end.
        curve->KeySetRightDerivative(0, 5.0f);
        curve->KeySetLeftDerivative(1, 5.0f);
        curve->KeySetRightDerivative(1, 5.0f);
    }
    ZevAnimCurveFilterUnroll unroll;
    unroll.SetForceAutoTangents(true);
    // Key 1 becomes (0, 0, 0), and key 2, (200, 180, 180), is the same rotation as (20, 0, 0). X
    // then runs 0, 0, 20 with key 1 level with key 0, and the expected slope is 0 on both sides.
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

// Quality is the squared angle of the true rotation divided by the squared length of the Euler
// change, both in degrees. For 30 degrees about X that is 900 / 900 = 1. For (180, 180, 180) the
// Euler part is 97200 while the rotation is almost nothing, so the quality is near 0. Equal
// triples would divide by zero and give a fixed 100 instead.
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
    // No pair has equal triples, so the division below is by a nonzero number. In the row of whole
    // turns the differences are 360, -720 and 1080, which makes the divisor 1814400 for a rotation
    // of practically nothing.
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
        // The inverse of the first rotation times the second is the turn that leads from one to
        // the other. Its angle comes from the quaternion's fourth component.
        const ZevQuaternion q = (from.Inverse() * to).GetQuaternion();
        // Rounding can push the component slightly past 1 or -1, where acos returns NaN, hence the
        // clamp. The factor converts radians to degrees, the unit of the triples.
        const double angle = 2.0 * std::acos(std::clamp(q[3], -1.0, 1.0)) * 57.29577951308232;
        double d2 = 0.0;
        for (int axis = 0; axis < 3; ++axis)
            d2 += (pair[0][axis] - pair[1][axis]) * (pair[0][axis] - pair[1][axis]);
        const double whole = angle * angle / d2;
        const double quality = unroll.PathQuality(pair[0], pair[1]);
        // Comparing bytes leaves no tolerance, so even a change in the order of floating-point
        // operations inside PathQuality can fail here.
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
    // The node has no curves yet, so the node form refuses it for lack of keys before there is
    // anything to unroll.
    EXPECT_FALSE(unroll.Apply(node, &status));
    EXPECT_EQ(std::string(status.GetErrorText()),
              "At least one of the 3 channels should have one or more animation keys");

    const float x[3] = {0.0f, 170.0f, -170.0f};
    ZevAnimCurve* made[3];
    for (unsigned int c = 0; c < 3; ++c) {
        // Each channel index gets its own curve: 0 is X, the only one with changing values, and 1
        // and 2 stay at zero.
        made[c] = node->CreateCurve(node->GetName(), c);
        ASSERT_NE(made[c], nullptr);
        for (int k = 0; k < 3; ++k)
            made[c]->KeySet(k, Seconds(k), c == 0 ? x[k] : 0.0f, KFCurveKeyFlag::Linear, 0, 0.0f, 0.0f, 0,
                            kKFCurveOneThird, kKFCurveOneThird, 0.0f, 0.0f);
    }
    EXPECT_TRUE(unroll.NeedApply(node, &status));
    EXPECT_TRUE(unroll.Apply(node, &status)) << status.GetErrorText();
    // The first two keys are already close enough, and -170 becomes 190, 20 degrees from 170. The
    // result is read through the curves made above, so Apply has to write back into those same
    // curves.
    EXPECT_EQ(Values(made[0]), (std::vector<float>{0.0f, 170.0f, 190.0f}));
    EXPECT_EQ(node->GetKFCurveNode(true), nullptr);

    ZevProperty offset = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::Vector), "Offset");
    ZevAnimCurveNode* other = ZevAnimCurveNode::CreateTypedCurveNode(offset, scene);
    // The key on channel 0 rules out the refusal for missing keys, so the text below can only come
    // from the property's type.
    other->CreateCurve(other->GetName(), 0u)->KeyAdd(Seconds(0.0));
    EXPECT_FALSE(unroll.NeedApply(other, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "Not an Euler rotation node");
}

// With a start time inside the curve, the first key of the span is its own reference and keeps
// 350; measured from (0, 0, 0) it would become -10. Keys before the span are untouched, and those
// after it are shifted, not unrolled.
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
    // Key 2 goes from 700 to 340, a change of -360, and key 3 takes the same change: 20 - 360 =
    // -340. Unrolling key 3 against 340 would have given 380 instead.
    ASSERT_TRUE(unroll.Apply(node, &status)) << status.GetErrorText();
    // 700 comes next to 350; the key after the span follows it by a turn.
    EXPECT_EQ(Values(made[0]), (std::vector<float>{0.0f, 350.0f, 340.0f, -340.0f}));
    EXPECT_EQ(Values(made[1]), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
}

// When the path is tested, a key becomes the reference for the next one only if its quality
// reaches the threshold. A key below it is still unrolled, but the following key is measured from
// the older reference.
TEST_F(UnrollTest, TestedPathKeepsTheOlderReferenceAcrossAGimbalSlide)
{
    ZevAnimCurveFilterUnroll unroll;
    // Near Y = 90 sliding X and Z together is hardly any rotation.
    const ZevVector4 first(0.0, 89.0, 0.0);
    // Close to Y = 90, X and Z turn about nearly the same axis, so they cancel for one choice of
    // signs and add up for the other. PathQuality picks the sign that cancels, which keeps the
    // test free of a sign convention.
    ZevVector4 slide(40.0, 89.0, 40.0);
    if (unroll.PathQuality(first, slide) >= 0.25)
        slide = ZevVector4(40.0, 89.0, -40.0);
    const ZevRotationOrder order(0);
    ZevVector4 slid;
    order.V2VRef(slid, slide, first);
    // The filter judges the unrolled triple, not the input, so the low quality has to hold for
    // that one too.
    ASSERT_LT(unroll.PathQuality(first, slid), 0.25);
    // The same rotation can be written (-160, 60, 10) or (20, 120, 190), among others, so which
    // triple is closest depends on the reference. The assertion below makes sure the two
    // references disagree by more than rounding; otherwise both runs could pass with the same
    // result.
    const ZevVector4 third(200.0, 60.0, 10.0);
    ZevVector4 againstFirst;
    ZevVector4 againstSlide;
    order.V2VRef(againstFirst, third, first);
    order.V2VRef(againstSlide, third, slid);
    ASSERT_GT(std::fabs(againstFirst[0] - againstSlide[0]) + std::fabs(againstFirst[2] - againstSlide[2]), 1.0);

    // Runs the same three keys with or without the path test and returns the third key, the only
    // one whose result depends on the reference chosen.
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
        // The tested run must skip the slide and measure from the first key, while the plain run
        // measures from the slide. The tolerance covers the rounding of curve values to float.
        EXPECT_NEAR(tested[axis], againstFirst[axis], 1e-3) << axis;
        EXPECT_NEAR(plain[axis], againstSlide[axis], 1e-3) << axis;
    }
}

// A key with a value that is not a number stays as it is and takes no part
// in unrolling the keys after it.
TEST_F(UnrollTest, KeysThatAreNotNumbersAreLeftAloneAndSkipped)
{
    const float nan = std::nanf("");
    // Only X of key 1 is NaN, but the whole key is passed over. Key 2 is therefore measured from
    // key 0, and -170 becomes 190; key 3 then follows from 190, and -160 becomes 200.
    MakeRotation({170.0f, nan, -170.0f, -160.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
    ZevAnimCurveFilterUnroll unroll;
    ZevStatus status;
    EXPECT_TRUE(unroll.Apply(curves, 3, &status)) << status.GetErrorText();
    const std::vector<float> x = Values(curves[0]);
    ASSERT_EQ(x.size(), 4u);
    EXPECT_EQ(x[0], 170.0f);
    // NaN compares unequal even to itself, so the X values are checked one at a time and not as a
    // whole vector.
    EXPECT_TRUE(std::isnan(x[1]));
    EXPECT_EQ(x[2], 190.0f);
    EXPECT_EQ(x[3], 200.0f);
    EXPECT_EQ(Values(curves[1]), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(Values(curves[2]), (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
}

namespace {

// The decomposition's gimbal-lock threshold for one test, put back after.
struct EulerThresholdFor {
    // The threshold is global state that matrix decompositions read, so it must stay set while
    // both the filter and the expected results are computed.
    explicit EulerThresholdFor(double threshold) { ZevSetEulerThreshold(threshold); }
    // Restores a fixed value, not the one found at construction, so these objects must not be
    // nested. As a destructor it also runs when an ASSERT leaves the test early.
    ~EulerThresholdFor() { ZevSetEulerThreshold(1.9073486328125e-06); }
};

// Curves store values as float, so expected triples need the same rounding before their bits can
// be compared.
ZevVector4 FloatTriple(const ZevVector4& v)
{
    return ZevVector4(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

// The tested path key by key as whole matrices decide it, from the key at
// which the filter starts (its own reference).
std::vector<ZevVector4> WalkThroughWholeMatrices(const ZevAnimCurveFilterUnroll& unroll,
                                                 const std::vector<ZevVector4>& keys, double threshold)
{
    const ZevRotationOrder order(0);
    // Starting from a copy leaves key 0, which lies before the filter's start time, as it was.
    std::vector<ZevVector4> out(keys);
    // Key 1 is the first key of the span and is measured against itself, so it keeps its triple.
    ZevVector4 reference = keys[1];
    for (size_t i = 1; i < keys.size(); ++i) {
        ZevVector4 unrolled;
        order.V2VRef(unrolled, keys[i], reference);
        // Only the output is rounded to float. The reference keeps the double values, because a
        // rounded one could tip a later decision that sits exactly on the threshold.
        out[i] = FloatTriple(unrolled);
        double d2 = 0.0;
        for (int axis = 0; axis < 3; ++axis)
            d2 += (reference[axis] - unrolled[axis]) * (reference[axis] - unrolled[axis]);
        // Nearly equal triples count as quality 100, as PathQuality gives for equal ones, which
        // avoids dividing by almost zero. A quality exactly at the threshold is accepted, so the
        // comparison must stay >=.
        if (d2 <= 2.220446049250313e-16 ? 100.0 >= threshold : unroll.PathQuality(reference, unrolled) >= threshold)
            reference = unrolled;
    }
    return out;
}

} // namespace

// The filter decides most keys from the blocks' trace alone: over random
// keys, with thresholds put exactly at a key's quality and one step either
// side, near gimbal lock and with the decomposition's lock threshold moved,
// every key comes out as the whole decomposition puts it.
TEST_F(UnrollTest, TestedPathDecidesAsTheWholeDecompositionOverRandomKeys)
{
    // The fixed seed repeats the same engine sequence on each run, so a failing history can be
    // found again by the numbers in the message.
    std::mt19937 random(171);
    std::uniform_real_distribution<double> turn(-360.0, 360.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const ZevRotationOrder order(0);
    ZevAnimCurveFilterUnroll quality;
    const double lockThresholds[] = {1.9073486328125e-06, 9e-4, 0.5};
    int sensitive = 0;
    for (const double lock : lockThresholds) {
        const EulerThresholdFor locked(lock);
        for (int history = 0; history < 150; ++history) {
            std::vector<ZevVector4> keys(4);
            keys[0] = FloatTriple(ZevVector4(turn(random), turn(random), turn(random)));
            // Every fifth history puts key 1 at Y = 89.999, next to gimbal lock. As 5 and 3 share
            // no factor, this meets all three kinds of second step below.
            keys[1] = FloatTriple(ZevVector4(turn(random), history % 5 == 0 ? 89.999 : turn(random), turn(random)));
            const int kind = history % 3;
            if (kind == 0) {
                // A step of any size from a ten-thousandth of a degree to half turns.
                const double size = std::pow(10.0, -4.0 + 6.5 * unit(random));
                // The exponent runs from -4 to 2.5, so size lies between 0.0001 and about 316.
                // Each axis moves by at most half of that, roughly 158 degrees.
                keys[2] = FloatTriple(ZevVector4(keys[1][0] + size * (unit(random) - 0.5),
                                                 keys[1][1] + size * (unit(random) - 0.5),
                                                 keys[1][2] + size * (unit(random) - 0.5)));
            } else if (kind == 1) {
                keys[2] = FloatTriple(ZevVector4(turn(random), turn(random), turn(random)));
            } else {
                // A turn between the two keys that is itself close to gimbal lock.
                const double height = std::pow(10.0, -4.0 + 2.0 * unit(random));
                ZevAffineMatrix from;
                ZevAffineMatrix relative;
                from.SetRotation(keys[1]);
                // Height lies between 0.0001 and 0.01, which puts Y between 89.1 and 89.991
                // degrees on either side of zero.
                relative.SetRotation(ZevVector4(turn(random), (unit(random) < 0.5 ? 90.0 : -90.0) *
                                                                  (1.0 - height), turn(random)));
                // Multiplying on the right makes the inverse of key 1 times key 2 give back the
                // relative turn, apart from rounding. That product is the one whose angle
                // PathQuality measures.
                keys[2] = FloatTriple((from * relative).GetRotation());
            }
            // Unrolled against the key before or against the one before that:
            // a last key whose two unrollings differ shows which one the filter took.
            ZevVector4 second;
            order.V2VRef(second, keys[2], keys[1]);
            bool differs = false;
            // Draws last keys until one unrolls differently from the two references. After 50
            // failed tries the history still runs with its last draw but is not counted as
            // sensitive.
            for (int attempt = 0; attempt < 50 && !differs; ++attempt) {
                keys[3] = FloatTriple(ZevVector4(turn(random), turn(random), turn(random)));
                ZevVector4 after;
                ZevVector4 before;
                order.V2VRef(after, keys[3], second);
                order.V2VRef(before, keys[3], keys[1]);
                differs = !SameTripleBits(FloatTriple(after), FloatTriple(before));
            }
            sensitive += differs ? 1 : 0;
            const double atKey = quality.PathQuality(keys[1], second);
            // At the quality itself the key must be accepted, and at the next double above it
            // rejected. The relative steps of 1e-9 and 1e-4 test decisions that are close but not
            // on the edge, where a shortcut with too loose an error bound would go wrong.
            const double thresholds[] = {0.25,
                                         atKey,
                                         std::nextafter(atKey, 1e300),
                                         std::nextafter(atKey, -1e300),
                                         atKey * (1.0 + 1e-9),
                                         atKey * (1.0 - 1e-9),
                                         atKey * 1.0001,
                                         atKey * 0.9999};
            for (const double threshold : thresholds) {
                std::vector<float> axes[3];
                for (const ZevVector4& key : keys) {
                    for (int axis = 0; axis < 3; ++axis)
                        axes[axis].push_back(static_cast<float>(key[axis]));
                }
                // The curves are rebuilt for each threshold because Apply overwrites them; reusing
                // them would feed one run's output into the next.
                MakeRotation(axes[0], axes[1], axes[2]);
                ZevAnimCurveFilterUnroll filter;
                filter.SetTestPath(true);
                filter.SetPathThreshold(threshold);
                // Starting at one second leaves key 0 outside the span and makes key 1 its own
                // reference, matching how the expected walk begins.
                filter.SetStartTime(Seconds(1.0));
                ASSERT_TRUE(filter.Apply(curves, 3));
                const std::vector<ZevVector4> expected = WalkThroughWholeMatrices(quality, keys, threshold);
                for (size_t k = 0; k < keys.size(); ++k) {
                    const ZevVector4 got(curves[0]->KeyGetValue(static_cast<int>(k)),
                                         curves[1]->KeyGetValue(static_cast<int>(k)),
                                         curves[2]->KeyGetValue(static_cast<int>(k)));
                    ASSERT_TRUE(SameTripleBits(got, expected[k]))
                        << "lock " << lock << " history " << history << " threshold " << threshold << " key " << k
                        << ": " << got[0] << " " << got[1] << " " << got[2] << " vs " << expected[k][0] << " "
                        << expected[k][1] << " " << expected[k][2];
                }
            }
        }
    }
    // Most histories have a last key that tells the two references apart.
    EXPECT_GT(sensitive, 300);
}
