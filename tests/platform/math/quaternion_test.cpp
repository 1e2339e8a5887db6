/*
 * Checks that quaternions describe the same rotations as the matrices, with the same left-first
 * product order. Results are judged either by where they send a vector or by SameRotation, because
 * a quaternion and its negation are equally valid answers. Conversion from matrices, inversion and
 * interpolation are each tried on the inputs where a simple formula breaks down.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/matrix.h"
#include "platform/math/quaternion.h"
#include "tests/platform/math/math_expect.h"

namespace platform::math {
namespace {

using testing::kPi;
using testing::Near;
using testing::SameRotation;

TEST(QuaternionTest, AxisAngleHasHalfAngleComponents) {
  // The axis has length 2 and must be normalised first. Half of 90 degrees is 45, so z and w are
  // both sqrt(0.5).
  quaternion q = quaternion::RotationAxis({0, 0, 2}, kPi / 2);
  EXPECT_NEAR(q.x, 0, 1e-6);
  EXPECT_NEAR(q.y, 0, 1e-6);
  EXPECT_NEAR(q.z, std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(q.w, std::sqrt(0.5f), 1e-6);
  EXPECT_TRUE(Near(Rotate({1, 0, 0}, q), {0, 1, 0}));
}

TEST(QuaternionTest, ProductAppliesTheLeftRotationFirstLikeMatrices) {
  quaternion a = quaternion::RotationAxis({1, 0, 0}, kPi / 2);
  quaternion b = quaternion::RotationAxis({0, 0, 1}, kPi / 2);
  // a takes y to z; b leaves z alone. The other order ends at -x.
  EXPECT_TRUE(Near(Rotate({0, 1, 0}, a * b), {0, 0, 1}));
  // With b first, y turns to -x, which a then leaves alone.
  EXPECT_TRUE(Near(Rotate({0, 1, 0}, b * a), {-1, 0, 0}));

  quaternion c = quaternion::RotationAxis({1, 2, 3}, 0.4f), d = quaternion::RotationAxis({-2, 1, 0.5f}, 1.3f);
  // The unrelated, tilted axes make all components take part, so a sign or order error that
  // axis-aligned turns could hide shows up here.
  EXPECT_TRUE(Near(float4x4::RotationQuaternion(c * d), float4x4::RotationQuaternion(c) * float4x4::RotationQuaternion(d)));
  EXPECT_TRUE(Near(Rotate({0.3f, -1, 2}, c * d), Rotate(Rotate({0.3f, -1, 2}, c), d)));
}

TEST(QuaternionTest, FromMatrixRecoversTheRotation) {
  struct Case {
    const char* name;
    quaternion rotation;
  };
  // Half turns drive each branch that avoids dividing by a small trace.
  const Case cases[] = {
      {"identity", quaternion::Identity()},
      {"small turn", quaternion::RotationAxis({1, 2, 3}, 0.3f)},
      {"half turn about x", quaternion::RotationAxis({1, 0, 0}, kPi)},
      {"half turn about y", quaternion::RotationAxis({0, 1, 0}, kPi)},
      {"half turn about z", quaternion::RotationAxis({0, 0, 1}, kPi)},
      {"large turn", quaternion::RotationAxis({-1, 0.5f, 2}, 2.9f)},
      {"roll pitch yaw", quaternion::RotationRollPitchYaw(0.3f, -1.2f, 2.2f)},
  };
  // At a half turn w is cos 90 = 0 and the trace is -1, so dividing by w is useless and the result
  // must be built from a larger component. The sign recovered is then arbitrary, hence
  // SameRotation.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float4x4 matrix = float4x4::RotationQuaternion(c.rotation);
    EXPECT_TRUE(SameRotation(quaternion::RotationMatrix(matrix), c.rotation));
    // A translation row does not disturb it.
    EXPECT_TRUE(SameRotation(quaternion::RotationMatrix(matrix * float4x4::Translation({4, 5, 6})), c.rotation));
  }
  // Here the matrix comes straight from the angles, so an error shared by RotationQuaternion and
  // RotationMatrix cannot cancel out.
  EXPECT_TRUE(SameRotation(quaternion::RotationMatrix(float4x4::RotationRollPitchYaw(0.3f, -1.2f, 2.2f)),
                           quaternion::RotationRollPitchYaw(0.3f, -1.2f, 2.2f)));
}

TEST(QuaternionTest, InverseAndConjugateUndoTheRotation) {
  quaternion q = quaternion::RotationAxis({1, -1, 2}, 1.1f);
  EXPECT_TRUE(SameRotation(q * Inverse(q), quaternion::Identity()));
  EXPECT_TRUE(Near(Rotate(Rotate({1, 2, 3}, q), Conjugate(q)), {1, 2, 3}));
  // For a quaternion of length 3, the conjugate alone would give a product with w = 9. Inverse
  // must also divide by the squared length to reach 1.
  quaternion scaled{q.x * 3, q.y * 3, q.z * 3, q.w * 3};
  quaternion product = scaled * Inverse(scaled);
  EXPECT_NEAR(product.w, 1, 1e-6);
  EXPECT_NEAR(Length(Normalize(scaled)), 1, 1e-6);
}

TEST(QuaternionTest, SlerpFollowsTheShorterArc) {
  quaternion from = quaternion::Identity();
  quaternion to = quaternion::RotationAxis({0, 0, 1}, kPi / 2);
  quaternion halfway = quaternion::RotationAxis({0, 0, 1}, kPi / 4);
  EXPECT_TRUE(SameRotation(Slerp(from, to, 0.5f), halfway));
  // The negated target is the same rotation, but its dot product with the start is negative.
  // Interpolating without flipping the sign would take the long way and stop at -135 degrees
  // instead of 45.
  EXPECT_TRUE(SameRotation(Slerp(from, quaternion{-to.x, -to.y, -to.z, -to.w}, 0.5f), halfway));
  EXPECT_TRUE(SameRotation(Slerp(from, to, 0), from));
  EXPECT_TRUE(SameRotation(Slerp(from, to, 1), to));
  // Equal ends have no angle between them, so the plain formula would divide zero by zero; a NaN
  // would fail this comparison.
  EXPECT_TRUE(SameRotation(Slerp(to, to, 0.3f), to));
}

}  // namespace
}  // namespace platform::math
