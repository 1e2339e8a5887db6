/*
 * Pins down the conventions of the matrix code: row vectors, products that apply the left matrix
 * first, and depth that runs from 0 to 1. Points with known images are pushed through each builder
 * and compared within a tolerance. Rotations are checked through both matrices and quaternions, so
 * the two forms must agree. Inverse, transpose, projection and view matrices are then tested on
 * the same footing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/math/matrix.h"
#include "tests/platform/math/math_expect.h"

namespace platform::math {
namespace {

using testing::kPi;
using testing::Near;

TEST(MatrixTest, QuarterTurnsMoveAxesAsInALeftHandedRowVectorSpace) {
  struct Case {
    const char* name;
    float4x4 rotation;
    float3 point, expected;
  };
  const float quarter = kPi / 2;
  // Several builders must agree on the same quarter turn, and RotationAxis must accept an axis of
  // length 5. The diagonal axis cycles the coordinate axes, so a third of a turn takes x to y.
  const Case cases[] = {
      {"z turns x into y", float4x4::RotationZ(quarter), {1, 0, 0}, {0, 1, 0}},
      {"x turns y into z", float4x4::RotationX(quarter), {0, 1, 0}, {0, 0, 1}},
      {"y turns z into x", float4x4::RotationY(quarter), {0, 0, 1}, {1, 0, 0}},
      {"y turns x into -z", float4x4::RotationY(quarter), {1, 0, 0}, {0, 0, -1}},
      {"axis normalised", float4x4::RotationAxis({0, 0, 5}, quarter), {1, 0, 0}, {0, 1, 0}},
      {"unit axis", float4x4::RotationNormal({1, 0, 0}, quarter), {0, 1, 0}, {0, 0, 1}},
      {"quaternion", float4x4::RotationQuaternion(quaternion::RotationAxis({0, 0, 1}, quarter)), {1, 0, 0}, {0, 1, 0}},
      {"diagonal axis, a third turn", float4x4::RotationAxis({1, 1, 1}, 2 * kPi / 3), {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Near(TransformPoint(c.point, c.rotation), c.expected));
    // These matrices carry no translation, so points and normals must land in the same place.
    EXPECT_TRUE(Near(TransformNormal(c.point, c.rotation), c.expected));
  }
}

TEST(MatrixTest, ProductsApplyTheLeftMatrixFirst) {
  float4x4 moveThenTurn = float4x4::Translation({1, 0, 0}) * float4x4::RotationZ(kPi / 2);
  float4x4 turnThenMove = float4x4::RotationZ(kPi / 2) * float4x4::Translation({1, 0, 0});
  // The origin shows the order clearly: moved first, it goes to (1,0,0) and then turns to (0,1,0);
  // turned first, it stays put and ends at (1,0,0).
  EXPECT_TRUE(Near(TransformPoint({0, 0, 0}, moveThenTurn), {0, 1, 0}));
  EXPECT_TRUE(Near(TransformPoint({0, 0, 0}, turnThenMove), {1, 0, 0}));
  // Normals ignore the translation row.
  EXPECT_TRUE(Near(TransformNormal({1, 0, 0}, turnThenMove), {0, 1, 0}));
}

TEST(MatrixTest, RollPitchYawRollsFirstThenPitchesThenYaws) {
  struct Case {
    float pitch, yaw, roll;
    float3 point, expected;
  };
  const float q = kPi / 2;
  // The first three cases combine two quarter turns whose reversed order ends elsewhere. In the
  // first, yaw before pitch would leave y alone and then take it to z, giving (0,0,1) instead of
  // (1,0,0).
  const Case cases[] = {
      {q, q, 0, {0, 1, 0}, {1, 0, 0}},   // pitch takes y to z, then yaw takes z to x
      {q, 0, q, {1, 0, 0}, {0, 0, 1}},   // roll takes x to y, then pitch takes y to z
      {0, q, q, {1, 0, 0}, {0, 1, 0}},   // roll takes x to y; yaw leaves y alone
      {q, 0, 0, {0, 0, 1}, {0, -1, 0}},  // pitch alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pitch " + std::to_string(c.pitch) + " yaw " + std::to_string(c.yaw) + " roll " +
                 std::to_string(c.roll));
    // The arguments are passed as pitch, yaw, roll although roll is applied first. The matrix and
    // quaternion builders must share both the argument order and the order of application.
    EXPECT_TRUE(Near(TransformPoint(c.point, float4x4::RotationRollPitchYaw(c.pitch, c.yaw, c.roll)), c.expected));
    EXPECT_TRUE(Near(Rotate(c.point, quaternion::RotationRollPitchYaw(c.pitch, c.yaw, c.roll)), c.expected));
  }
}

TEST(MatrixTest, AffineTransformationScalesRotatesAboutOriginThenTranslates) {
  // Only the rotation uses the given origin; the scale is taken about (0,0,0). Scaling about
  // (1,0,0) as well would leave that point in place and end at (1,0,3).
  float4x4 m = float4x4::AffineTransformation({2, 2, 2}, {1, 0, 0}, quaternion::RotationAxis({0, 0, 1}, kPi / 2),
                                              {0, 0, 3});
  // (1,0,0) scaled to (2,0,0); about (1,0,0) it is (1,0,0), turned to (0,1,0),
  // back to (1,1,0), then moved to (1,1,3).
  EXPECT_TRUE(Near(TransformPoint({1, 0, 0}, m), {1, 1, 3}));
  // The origin is unchanged by the scale, is (-1,0,0) relative to the pivot, turns to (0,-1,0),
  // returns to (1,-1,0) and moves to (1,-1,3).
  EXPECT_TRUE(Near(TransformPoint({0, 0, 0}, m), {1, -1, 3}));
}

TEST(MatrixTest, InverseUndoesAndReportsTheDeterminant) {
  float4x4 m = float4x4::Scaling({2, 3, 4}) * float4x4::RotationAxis({1, 2, 3}, 0.7f) *
               float4x4::Translation({5, -6, 7});
  // Starts at a wrong value so that a determinant never written is noticed. The right one is 2 * 3
  // * 4 = 24, since rotation and translation contribute a factor of 1.
  float determinant = 0;
  float4x4 inverse = Inverse(m, &determinant);
  EXPECT_NEAR(determinant, 24, 1e-4);
  EXPECT_NEAR(Determinant(m), 24, 1e-4);
  EXPECT_TRUE(Near(m * inverse, float4x4::Identity()));
  EXPECT_TRUE(Near(inverse * m, float4x4::Identity()));
  EXPECT_TRUE(Near(TransformPoint(TransformPoint({1, 2, 3}, m), inverse), {1, 2, 3}, 1e-4f));

  float4x4 projection = float4x4::PerspectiveFovLH(1.0f, 1.5f, 0.5f, 50);
  // A projection's last column is not (0,0,0,1), so this fails for an inverse that assumes an
  // affine matrix.
  EXPECT_TRUE(Near(projection * Inverse(projection), float4x4::Identity(), 1e-4f));

  float singularDeterminant = 1;
  // Flattening y makes the determinant zero. The caller learns of it through the determinant or
  // the non-finite elements, so a result from a possibly singular matrix must be checked before
  // use.
  float4x4 singular = Inverse(float4x4::Scaling({1, 0, 1}), &singularDeterminant);
  EXPECT_EQ(singularDeterminant, 0);
  EXPECT_FALSE(std::isfinite(singular.m[0][0]));
}

TEST(MatrixTest, TransposeSwapsRowsAndColumns) {
  // Sixteen different values make any misplaced element visible, and since transposing only moves
  // values, exact equality is right.
  float4x4 m = float4x4::FromRows({1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16});
  float4x4 t = Transpose(m);
  EXPECT_EQ(t.Row(0), (float4{1, 5, 9, 13}));
  EXPECT_EQ(t.Row(3), (float4{4, 8, 12, 16}));
  EXPECT_EQ(Transpose(t), m);
}

TEST(MatrixTest, PerspectiveMapsNearToZeroAndFarToOne) {
  const float fov = kPi / 2, aspect = 2, nearZ = 1, farZ = 100;
  float4x4 lh = float4x4::PerspectiveFovLH(fov, aspect, nearZ, farZ);
  float4x4 rh = float4x4::PerspectiveFovRH(fov, aspect, nearZ, farZ);
  struct Case {
    const char* name;
    // Held by reference, so lh and rh must outlive the table.
    const float4x4& projection;
    float3 point, expected;
  };
  // The field of view is vertical: tan 45 = 1 puts the top edge at y = depth, and aspect 2 puts
  // the right edge at x = 2 * depth. In the last case w is 10, so x is 20 * 0.5 / 10 = 1, and
  // depth is already 90/99 only 10 units out because it is not linear.
  const Case cases[] = {
      {"LH near", lh, {0, 0, 1}, {0, 0, 0}},
      {"LH far", lh, {0, 0, 100}, {0, 0, 1}},
      {"LH right edge at the near plane", lh, {2, 0, 1}, {1, 0, 0}},
      {"LH top edge at the far plane", lh, {0, 100, 100}, {0, 1, 1}},
      {"RH near", rh, {0, 0, -1}, {0, 0, 0}},
      {"RH far", rh, {0, 0, -100}, {0, 0, 1}},
      {"RH right edge", rh, {20, 0, -10}, {1, 0, 90.0f / 99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Near(TransformPoint(c.point, c.projection), c.expected));
  }
  // The right-handed rows as the render system writes them out.
  float range = farZ / (nearZ - farZ);
  // The -1 in the third row makes w = -z, which is positive for points ahead in a right-handed
  // view. Here range is 100 / -99 = -1.0101.
  EXPECT_TRUE(Near(rh, float4x4::FromRows({0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, range, -1}, {0, 0, range * nearZ, 0})));
}

TEST(MatrixTest, LookAtPutsTheFocusAheadOnTheHandednessAxis) {
  const float3 eye{0, 0, -5}, focus{0, 0, 0}, up{0, 1, 0};
  float4x4 lh = float4x4::LookAtLH(eye, focus, up);
  float4x4 rh = float4x4::LookAtRH(eye, focus, up);
  EXPECT_TRUE(Near(TransformPoint(eye, lh), {0, 0, 0}));
  EXPECT_TRUE(Near(TransformPoint(focus, lh), {0, 0, 5}));
  // Offset from the eye by 1 right and 2 up, this point reveals a mirrored or swapped axis that
  // the eye and focus, both on the view line, cannot show.
  EXPECT_TRUE(Near(TransformPoint({1, 2, -5}, lh), {1, 2, 0}));
  EXPECT_TRUE(Near(TransformPoint(focus, rh), {0, 0, -5}));
  // Facing +z in a right-handed world, +x is on the viewer's left.
  EXPECT_TRUE(Near(TransformPoint({1, 2, -5}, rh), {-1, 2, 0}));

  // LookTo takes a direction, not a point, and its length must not matter: (0,0,3) gives the same
  // view as the offset (0,0,5) from eye to focus.
  EXPECT_TRUE(Near(float4x4::LookToLH(eye, {0, 0, 3}, up), lh));
  EXPECT_TRUE(Near(float4x4::LookToRH(eye, {0, 0, 3}, up), rh));
}

}  // namespace
}  // namespace platform::math
