// Axis systems: construction rules, presets, conversion matrix and
// remapping.

#include "scene/model/zev_axis_system.h"

#include <gtest/gtest.h>


namespace {

// The first three values go to the constructor; the rest are what the built system must report.
struct AxisCase {
    int up, front, coord;
    int upAxis, upSign, frontAxis, frontSign, coordAxis, coordSign;
    int coordSystem, upVector, frontVector;
};

} // namespace

// The up value counts axes from 1, so 3 is Z, stored as 2. The front value counts among the two
// axes left, and its sign is the direction: with Z up, -2 is the second of X and Y, so axis 1 with
// sign -1. The remaining axis gets sign -1 when the third value is 1.
TEST(ZevAxisSystem, ThreeValueConstruction)
{
    const AxisCase cases[] = {
        {2, 2, 0, 1, 1, 2, 1, 0, 1, 0, 2, 2},
        {3, -2, 0, 2, 1, 1, -1, 0, 1, 0, 3, 2},
        {2, 2, 1, 1, 1, 2, 1, 0, -1, 1, 2, 2},
    };
    for (const AxisCase& c : cases) {
        const ZevAxisSystem axes(c.up, c.front, c.coord);
        EXPECT_EQ(axes.mUpAxis, c.upAxis);
        EXPECT_EQ(axes.mUpSign, c.upSign);
        EXPECT_EQ(axes.mFrontAxis, c.frontAxis);
        EXPECT_EQ(axes.mFrontSign, c.frontSign);
        EXPECT_EQ(axes.mCoordAxis, c.coordAxis);
        EXPECT_EQ(axes.mCoordSign, c.coordSign);
        EXPECT_EQ(axes.GetCoordSystem(), c.coordSystem);
        int sign = 0;
        EXPECT_EQ(axes.GetUpVector(sign), c.upVector);
        EXPECT_EQ(axes.GetFrontVector(sign), c.frontVector);
        // sign was last written by GetFrontVector, so this checks the front's sign and not that of
        // the up axis.
        EXPECT_EQ(sign, c.frontSign);
    }
    // 7 and -1 lie outside the presets 0 to 6 and fall back to the default, which equals preset 3.
    EXPECT_EQ(ZevAxisSystem(7), ZevAxisSystem());
    EXPECT_EQ(ZevAxisSystem(-1), ZevAxisSystem(3));
    EXPECT_EQ(ZevAxisSystem(0), ZevAxisSystem(3, -2, 0));
}

TEST(ZevAxisSystem, YUpToZUpMovesUpIntoZAndFrontIntoMinusY)
{
    const ZevAxisSystem yUp;
    const ZevAxisSystem zUp(3, -2, 0);
    ZevAffineMatrix conversion;
    zUp.ComputeConversionMatrix(yUp, conversion);
    const ZevVector4 moved = conversion.TransformPoint(ZevVector4(1.0, 2.0, 3.0, 1.0));
    EXPECT_DOUBLE_EQ(moved[0], 1.0);
    EXPECT_DOUBLE_EQ(moved[1], -3.0);
    EXPECT_DOUBLE_EQ(moved[2], 2.0);

    // Remapping a vector must agree with the matrix above: Y goes to Z, and Z goes to minus Y.
    const ZevVector4 remapped = zUp.RemapFrom(yUp, ZevVector4(1.0, 2.0, 3.0, 0.0));
    EXPECT_DOUBLE_EQ(remapped[0], 1.0);
    EXPECT_DOUBLE_EQ(remapped[1], -3.0);
    EXPECT_DOUBLE_EQ(remapped[2], 2.0);
}

// Each preset is named by its convention: up axis, front axis and
// handedness; presets with equal values keep distinct names.
TEST(ZevAxisSystem, PresetsAreNamedByTheirConvention)
{
    struct Preset {
        int kind;
        int up, front, coordSystem;
    };
    const Preset presets[] = {
        {ZevAxisSystem::eZUpFrontMinusYRightHanded, 3, -2, 0},
        {ZevAxisSystem::eYUpFrontZRightHanded, 2, 2, 0},
        {ZevAxisSystem::eZUpFrontMinusYRightHandedSecond, 3, -2, 0},
        {ZevAxisSystem::eYUpFrontZRightHandedDefault, 2, 2, 0},
        {ZevAxisSystem::eYUpFrontZRightHandedThird, 2, 2, 0},
        {ZevAxisSystem::eYUpFrontZLeftHanded, 2, 2, 1},
        {ZevAxisSystem::eYUpFrontZLeftHandedSecond, 2, 2, 1},
    };
    for (int i = 0; i < 7; ++i) {
        const Preset& p = presets[i];
        // Ties each name to its number, so reordering the enumeration fails here even between
        // presets with equal axes.
        EXPECT_EQ(p.kind, i);
        EXPECT_EQ(ZevAxisSystem(p.kind), ZevAxisSystem(p.up, p.front, p.coordSystem)) << i;
    }
    EXPECT_EQ(ZevAxisSystem(), ZevAxisSystem(ZevAxisSystem::eYUpFrontZRightHandedDefault));
}
