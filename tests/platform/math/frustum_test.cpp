#include <gtest/gtest.h>

#include <cmath>

#include "platform/math/bounding_volumes.h"
#include "tests/platform/math/math_expect.h"

namespace platform::math {
namespace {

using testing::kPi;
using testing::Near;

// Frustum of a 90-degree left-handed projection, near 1, far 10, in view space.
BoundingFrustum SquareFrustum() {
  return BoundingFrustum::CreateFromMatrix(float4x4::PerspectiveFovLH(kPi / 2, 1, 1, 10));
}

TEST(FrustumTest, FromProjectionMatrixRecoversSlopesAndDepths) {
  BoundingFrustum square = SquareFrustum();
  EXPECT_NEAR(square.rightSlope, 1, 1e-5);
  EXPECT_NEAR(square.leftSlope, -1, 1e-5);
  EXPECT_NEAR(square.topSlope, 1, 1e-5);
  EXPECT_NEAR(square.bottomSlope, -1, 1e-5);
  EXPECT_NEAR(square.near, 1, 1e-5);
  EXPECT_NEAR(square.far, 10, 1e-4);
  EXPECT_TRUE(Near(square.origin, {0, 0, 0}));

  // Wider than high: x reaches twice as far as y.
  BoundingFrustum wide = BoundingFrustum::CreateFromMatrix(float4x4::PerspectiveFovLH(kPi / 2, 2, 0.5f, 100));
  EXPECT_NEAR(wide.rightSlope, 2, 1e-5);
  EXPECT_NEAR(wide.topSlope, 1, 1e-5);
  EXPECT_NEAR(wide.near, 0.5f, 1e-5);
  EXPECT_NEAR(wide.far, 100, 1e-2);
}

TEST(FrustumTest, ContainsPointsBetweenItsPlanes) {
  BoundingFrustum frustum = SquareFrustum();
  struct Case {
    float3 point;
    bool inside;
  };
  const Case cases[] = {
      {{0, 0, 5}, true},   {{0, 0, 0.9f}, false}, {{0, 0, 10.1f}, false}, {{4.9f, 0, 5}, true},
      {{5.1f, 0, 5}, false}, {{0, -5.1f, 5}, false}, {{-9.9f, 9.9f, 9.95f}, true}, {{0, 0, -5}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.y << ", " << c.point.z);
    EXPECT_EQ(frustum.Contains(c.point), c.inside ? Containment::Contains : Containment::Disjoint);
  }
  std::array<float3, 8> corners = frustum.GetCorners();
  EXPECT_TRUE(Near(corners[0], {1, 1, 1}));
  EXPECT_TRUE(Near(corners[6], {-10, -10, 10}, 1e-4f));
}

TEST(FrustumTest, PlacedWithTheInverseViewItLooksFromTheEyeToTheFocus) {
  // As culling does: the left-handed view of the eye, inverted, places the frustum.
  BoundingFrustum local = BoundingFrustum::CreateFromMatrix(float4x4::PerspectiveFovLH(kPi / 2, 2, 1, 10));
  const float3 eye{0, 0, 0}, focus{1, 0, 0}, up{0, 1, 0};
  BoundingFrustum world = local.Transform(Inverse(float4x4::LookAtLH(eye, focus, up)));
  EXPECT_TRUE(Near(world.origin, eye));
  struct Case {
    float3 point;
    bool inside;
  };
  // Facing +x with y up, the viewer's right is -z; x spans twice the slope of y.
  const Case cases[] = {
      {{5, 0, 0}, true},  {{-5, 0, 0}, false}, {{5, 0, -8}, true},  {{5, 0, 8}, true},
      {{5, 0, -11}, false}, {{5, 4, 0}, true},   {{5, 6, 0}, false}, {{10.5f, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.point.x << ", " << c.point.y << ", " << c.point.z);
    EXPECT_EQ(world.Contains(c.point), c.inside ? Containment::Contains : Containment::Disjoint);
  }

  // Corners move exactly with a rigid, uniformly scaled transform.
  float4x4 m = float4x4::Scaling({3, 3, 3}) * float4x4::RotationAxis({1, 1, 0}, 0.6f) * float4x4::Translation({4, 5, 6});
  std::array<float3, 8> before = local.GetCorners(), after = local.Transform(m).GetCorners();
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Near(after[i], TransformPoint(before[i], m), 1e-3f)) << "corner " << i;
}

TEST(FrustumTest, BoxesBesideACornerAreNotReportedAsIntersecting) {
  BoundingFrustum frustum = SquareFrustum();
  quaternion eighth = quaternion::RotationAxis({0, 1, 0}, kPi / 4);
  // A diamond (in x-z) by the far right edge (10, y, 10): neither the right nor
  // the far plane alone separates it; its own face does once its centre passes 10.5.
  const float halfDiagonal = std::sqrt(0.5f);
  EXPECT_FALSE(frustum.Intersects(BoundingOrientedBox{{10.7f, 0, 10.7f}, {halfDiagonal, 1, halfDiagonal}, eighth}));
  EXPECT_TRUE(frustum.Intersects(BoundingOrientedBox{{10.3f, 0, 10.3f}, {halfDiagonal, 1, halfDiagonal}, eighth}));

  struct Case {
    BoundingBox box;
    Containment expected;
  };
  const Case cases[] = {
      {{{0, 0, 5}, {1, 1, 1}}, Containment::Contains},
      {{{0, 0, 10}, {1, 1, 1}}, Containment::Intersects},
      {{{0, 0, 12}, {1, 1, 1}}, Containment::Disjoint},
      {{{0, 0, -2}, {1, 1, 1}}, Containment::Disjoint},
      {{{7.5f, 0, 5}, {1, 1, 1}}, Containment::Disjoint},
      {{{0, 0, 0}, {100, 100, 100}}, Containment::Intersects},  // swallows the frustum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.box.center.x << ", " << c.box.center.z << " extent " << c.box.extents.x);
    EXPECT_EQ(frustum.Contains(c.box), c.expected);
    EXPECT_EQ(frustum.Intersects(c.box), c.expected != Containment::Disjoint);
  }
}

TEST(FrustumTest, SpheresAreTestedAgainstTheNearestPointOfTheFrustum) {
  BoundingFrustum frustum = SquareFrustum();
  // Beside the far right edge: 0.707 from the edge, within 0.5 of both planes.
  EXPECT_FALSE(frustum.Intersects(BoundingSphere{{10.5f, 0, 10.5f}, 0.6f}));
  EXPECT_TRUE(frustum.Intersects(BoundingSphere{{10.5f, 0, 10.5f}, 0.75f}));
  EXPECT_EQ(frustum.Contains(BoundingSphere{{0, 0, 5}, 1}), Containment::Contains);
  EXPECT_EQ(frustum.Contains(BoundingSphere{{0, 0, 9.5f}, 1}), Containment::Intersects);
  EXPECT_EQ(frustum.Contains(BoundingSphere{{0, 0, 12}, 1}), Containment::Disjoint);

  // The default frustum has its near plane at 0, so its near face is a point.
  BoundingFrustum apex;
  EXPECT_EQ(apex.Contains(float3{0, 0, 0.5f}), Containment::Contains);
  EXPECT_EQ(apex.Contains(float3{0, 0, 1.5f}), Containment::Disjoint);
  // Behind and left of the apex, nearest to the left face: 0.6 / sqrt2 = 0.424 away.
  EXPECT_FALSE(apex.Intersects(BoundingSphere{{-0.5f, 0, -0.1f}, 0.4f}));
  EXPECT_TRUE(apex.Intersects(BoundingSphere{{-0.5f, 0, -0.1f}, 0.45f}));
  // Behind the apex and a little left: the apex itself is nearest, 0.539 away,
  // while no plane is farther than 0.5.
  EXPECT_FALSE(apex.Intersects(BoundingSphere{{-0.2f, 0, -0.5f}, 0.52f}));
  EXPECT_TRUE(apex.Intersects(BoundingSphere{{-0.2f, 0, -0.5f}, 0.55f}));
}

TEST(FrustumTest, CullsRegionsAroundAnEye) {
  // Region boxes as the renderer builds them: full width and depth as extents, 1000 up and down.
  const float3 eye{50, 20, 50};
  BoundingFrustum frustum = BoundingFrustum::CreateFromMatrix(float4x4::PerspectiveFovLH(1.2f, 16.0f / 9, 0.1f, 500))
                                .Transform(Inverse(float4x4::LookAtLH(eye, eye + float3{1, 0, 0}, {0, 1, 0})));
  auto region = [](float x, float z) {
    return BoundingOrientedBox{{x + 8, 0, z + 8}, {16, 1000, 16}, quaternion::Identity()};
  };
  EXPECT_TRUE(frustum.Intersects(region(48, 48)));   // the eye's own region
  EXPECT_TRUE(frustum.Intersects(region(200, 48)));  // straight ahead
  EXPECT_FALSE(frustum.Intersects(region(-16, 48)));  // behind
  EXPECT_FALSE(frustum.Intersects(region(600, 48)));  // beyond the far plane
  EXPECT_FALSE(frustum.Intersects(region(80, 400)));  // far off to the side
  EXPECT_TRUE(frustum.Intersects(region(400, 400)));  // inside the wide horizontal angle
}

}  // namespace
}  // namespace platform::math
