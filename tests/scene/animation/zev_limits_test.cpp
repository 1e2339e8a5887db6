/*
 * Clamps vectors against per-axis limits and converts Euler angles to matrices and back, using
 * plain values with no manager or scene. The limit tests show that each bound has its own switch,
 * separate from the overall active flag. The rotation tests compare matrices first, since equal
 * rotations can have different angles.
 */
#include "scene/animation/zev_limits.h"
#include "scene/animation/zev_rotation_order.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ZevLimits, ClampsOnlyEnabledAxesAndIgnoresTheActiveBit)
{
    ZevLimits limits;
    limits.SetMin(ZevDouble3(-1, -1, -1));
    limits.SetMax(ZevDouble3(1, 1, 1));
    ZevDouble3 out = limits.Apply(ZevDouble3(5, -5, 0.5));
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[1], -5);

    limits.SetMinActive(false, true, false);
    limits.SetMaxXActive(true);
    // The clamping below works although the overall flag is still off.
    EXPECT_FALSE(limits.GetActive());
    out = limits.Apply(ZevDouble3(5, -5, 0.5));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], -1);
    EXPECT_EQ(out[2], 0.5);
    // Two bits are set, one for each switch turned on: minimum Y and maximum X.
    EXPECT_EQ(limits.GetMask(), 0x14);

    // Min above max: the maximum wins.
    limits.SetMin(ZevDouble3(3, 0, 0));
    limits.SetMinXActive(true);
    // Zero is raised to the minimum 3 and then lowered to the maximum 1.
    EXPECT_EQ(limits.Apply(ZevDouble3(0, 0, 0))[0], 1);
    EXPECT_TRUE(std::isnan(limits.Apply(ZevDouble3(NAN, 0, 0))[0]));
}

TEST(ZevLimits, MaskBitsAndCopy)
{
    ZevLimits limits;
    limits.SetActive(true);
    limits.SetMaxActive(false, false, true);
    EXPECT_EQ(limits.GetMask(), 0x41);
    EXPECT_TRUE(limits.GetAnyMinMaxActive());
    ZevLimits copy;
    copy = limits;
    bool x, y, z;
    copy.GetMaxActive(x, y, z);
    EXPECT_FALSE(x);
    EXPECT_TRUE(z);
    limits.SetActive(false);
    EXPECT_TRUE(copy.GetActive());
}

TEST(ZevRotationOrder, SetOrderKeepsOnlyTheEulerOrders)
{
    // The constructor accepts 6, but SetOrder turns it, like -1 and 7, into 0.
    ZevRotationOrder order(6);
    EXPECT_EQ(order.GetOrder(), 6);
    for (int value : {-1, 6, 7}) {
        order.SetOrder(value);
        EXPECT_EQ(order.GetOrder(), 0) << value;
    }
    order.SetOrder(5);
    EXPECT_EQ(order.GetOrder(), 5);
}

TEST(ZevRotationOrder, MatrixRoundTripForEveryOrder)
{
    // Each angle is well inside ±90 degrees, so no Euler order meets gimbal lock and the angles
    // can be recovered uniquely.
    const ZevVector4 angles(20, -35, 50);
    for (int value = 0; value <= 6; ++value) {
        const ZevRotationOrder order(value);
        ZevAffineMatrix m;
        order.V2M(m, angles);
        ZevVector4 back;
        order.M2V(back, m);
        ZevAffineMatrix again;
        order.V2M(again, back);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(m[r][c], again[r][c], 1e-9) << "order " << value;
        // For order 6 just the matrix has to survive the round trip, not the angles.
        if (value < 6) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(back[k], angles[k], 1e-9) << "order " << value;
        }
    }
}

TEST(ZevRotationOrder, OrdersDifferForTheSameAngles)
{
    ZevAffineMatrix xyz, zyx;
    ZevRotationOrder(0).V2M(xyz, ZevVector4(30, 40, 0));
    ZevRotationOrder(5).V2M(zyx, ZevVector4(30, 40, 0));
    EXPECT_GT(std::fabs(xyz[0][2] - zyx[0][2]) + std::fabs(xyz[2][0] - zyx[2][0]), 1e-3);
}

} // namespace
