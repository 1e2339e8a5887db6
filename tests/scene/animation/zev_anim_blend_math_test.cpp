// Layer blending arithmetic: the per-mode rules, quaternion powers and the
// evaluator's slerp with its opposite-quaternion cases.

#include "scene/animation/zev_anim_blend_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares components and not rotations: q and -q turn a vector the same way, yet one fails
// against the other. The expected sign is part of each test.
void ExpectQuaternion(const ZevQuaternion& q, double x, double y, double z, double w)
{
    EXPECT_NEAR(q[0], x, 1e-12);
    EXPECT_NEAR(q[1], y, 1e-12);
    EXPECT_NEAR(q[2], z, 1e-12);
    EXPECT_NEAR(q[3], w, 1e-12);
}

} // namespace

TEST(AnimBlendMathTest, LinearAndMultiplyRulesPerMode)
{
    struct Case {
        int mode;
        double linear;
        double multiply;
    };
    // accumulated 4 (or -4 for multiply), value 9, weight 0.5
    const Case cases[] = {{0, 8.5, 12.0}, {1, 4.5, 3.0}, {2, 6.5, 6.0}, {7, 4.0, -4.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Mode 0 adds 4 + 0.5 x 9, mode 1 gives 0.5 x 9 alone, and mode 2 mixes 0.5 x 4 + 0.5 x 9.
        // Mode 7 is not a known mode and leaves the accumulated value.
        EXPECT_DOUBLE_EQ(ZevBlendLinear(4.0, 9.0, 0.5, c.mode), c.linear);
        // The weight acts as an exponent on magnitudes: 4 x sqrt(9) = 12, sqrt(9) = 3 and sqrt(4)
        // x sqrt(9) = 6. The negative start shows that the sign is dropped, except for the unknown
        // mode, which returns -4 untouched.
        EXPECT_DOUBLE_EQ(ZevBlendMultiply(-4.0, 9.0, 0.5, c.mode), c.multiply);
    }
}

TEST(AnimBlendMathTest, PowerScalesTheAngle)
{
    const ZevQuaternion quarter(ZevVector4(0.0, 0.0, 1.0), 90.0);
    const ZevQuaternion half = ZevQuaternionPower(quarter, 0.5);
    const ZevQuaternion expected(ZevVector4(0.0, 0.0, 1.0), 45.0);
    ExpectQuaternion(half, expected[0], expected[1], expected[2], expected[3]);
    // The identity has no rotation axis to scale about, so it must come back as itself.
    ExpectQuaternion(ZevQuaternionPower(ZevQuaternion(), 0.3), 0.0, 0.0, 0.0, 1.0);
}

TEST(AnimBlendMathTest, SlerpTakesTheShortWayAndHandlesOpposites)
{
    const ZevQuaternion identity;
    const ZevQuaternion quarter(ZevVector4(0.0, 0.0, 1.0), 90.0);
    const ZevQuaternion eighth(ZevVector4(0.0, 0.0, 1.0), 45.0);
    const ZevQuaternion mid = ZevBlendSlerp(identity, quarter, 0.5);
    ExpectQuaternion(mid, eighth[0], eighth[1], eighth[2], eighth[3]);
    // The negated target is the same rotation: the same halfway point.
    const ZevQuaternion viaNegated = ZevBlendSlerp(identity, -quarter, 0.5);
    // Without the sign flip the blend would travel 270 degrees the other way and stop at 135.
    ExpectQuaternion(viaNegated, eighth[0], eighth[1], eighth[2], eighth[3]);

    ExpectQuaternion(ZevBlendSlerp(identity, ZevQuaternion(0.0, 0.0, 0.0, -1.0), 0.5), 0.0, 0.0, 0.0, -1.0);
    // Another exact opposite goes the perpendicular way.
    const ZevQuaternion q(1.0, 0.0, 0.0, 0.0);
    // No shortest way exists between q and -q, so the path runs through (0, 1, 0, 0), which is at
    // right angles to q. Weight 0 must still return q itself.
    ExpectQuaternion(ZevBlendSlerp(q, -q, 0.5), 0.0, 1.0, 0.0, 0.0);
    ExpectQuaternion(ZevBlendSlerp(q, -q, 0.0), 1.0, 0.0, 0.0, 0.0);
}

TEST(AnimBlendMathTest, QuaternionModes)
{
    // Both turns share the z axis, so angles simply combine: 30 + 0.5 x 40 = 50 for mode 0, 0.5 x
    // 40 = 20 for mode 1, and the midpoint 35 for mode 2.
    const ZevQuaternion a(ZevVector4(0.0, 0.0, 1.0), 30.0);
    const ZevQuaternion v(ZevVector4(0.0, 0.0, 1.0), 40.0);
    const ZevQuaternion additive(ZevVector4(0.0, 0.0, 1.0), 50.0);
    const ZevQuaternion r = ZevBlendQuaternion(a, v, 0.5, 0);
    ExpectQuaternion(r, additive[0], additive[1], additive[2], additive[3]);
    const ZevQuaternion over = ZevBlendQuaternion(a, v, 0.5, 1);
    const ZevQuaternion twenty(ZevVector4(0.0, 0.0, 1.0), 20.0);
    ExpectQuaternion(over, twenty[0], twenty[1], twenty[2], twenty[3]);
    const ZevQuaternion pass = ZevBlendQuaternion(a, v, 0.5, 2);
    const ZevQuaternion thirtyFive(ZevVector4(0.0, 0.0, 1.0), 35.0);
    ExpectQuaternion(pass, thirtyFive[0], thirtyFive[1], thirtyFive[2], thirtyFive[3]);
}
