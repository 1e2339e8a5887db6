/*
 * Checks spheres, axis-aligned boxes and oriented boxes against geometry worked out by hand or
 * found by random sampling. Tests build their own volumes and share no state, so they can run in
 * any order. Expected distances are bracketed: one case lies just inside a limit and its neighbour
 * just outside, which pins touching and overlap to a narrow range. The random tests start from
 * constant seeds, so a rerun of the same build sees the same data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "platform/math/bounding_volumes.h"
#include "tests/platform/math/math_expect.h"

namespace platform::math {
namespace {

using testing::kPi;
using testing::Near;

TEST(BoundingSphereTest, FromPointsEnclosesEveryPointReadWithAStride) {
  // Positions inside a 52-byte vertex, as model meshes store them.
  struct Vertex {
    float3 position;
    float rest[10];
  };
  static_assert(sizeof(Vertex) == 52);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-10, 10);
  std::vector<Vertex> vertices(200);
  // Braced values are evaluated left to right, so x, y and z take the draws in that order. The 0.2
  // factor flattens y to about -2..2, which is where the 2 in the radius bound below comes from.
  for (Vertex& v : vertices) v.position = {coordinate(random), coordinate(random) * 0.2f, coordinate(random)};
  // Here the count is in points and the stride in bytes. Stepping by a bare 12-byte position
  // instead would cover only 2400 of the 10400 bytes, about 46 vertices, and the later ones could
  // fall outside the sphere.
  BoundingSphere sphere = BoundingSphere::CreateFromPoints(&vertices[0].position, vertices.size(), sizeof(Vertex));
  for (const Vertex& v : vertices) EXPECT_LE(Distance(v.position, sphere.center), sphere.radius * 1.0001f);
  // Never wildly larger than the cloud: the box of the cloud fits in radius <= its half diagonal.
  EXPECT_LE(sphere.radius, Length(float3{10, 2, 10}) * 1.01f);

  const float3 pair[2] = {{-1, 2, 3}, {3, 2, 3}};
  // Without a stride argument the points are read as packed. The two lie 4 apart on x, so the
  // tightest sphere sits at their midpoint with radius 2.
  BoundingSphere exact = BoundingSphere::CreateFromPoints(pair, 2);
  EXPECT_TRUE(Near(exact.center, {1, 2, 3}));
  EXPECT_FLOAT_EQ(exact.radius, 2);
  // A count of zero must give radius 0 even though the pointer is valid.
  EXPECT_EQ(BoundingSphere::CreateFromPoints(pair, 0).radius, 0);
}

TEST(BoundingSphereTest, ContainmentAndIntersection) {
  BoundingSphere sphere{{0, 0, 0}, 2};
  // The surface belongs to the sphere: a point at distance 2 is contained, and one at 2.01 is not.
  EXPECT_EQ(sphere.Contains(float3{0, 2, 0}), Containment::Contains);
  EXPECT_EQ(sphere.Contains(float3{0, 2.01f, 0}), Containment::Disjoint);
  // Containment needs distance + other radius <= radius, and 1 + 1 just meets 2. Next, 3 + 1.5
  // exceeds 2 while 3 is below 2 + 1.5, so the spheres overlap; at distance 4 they are apart.
  EXPECT_EQ(sphere.Contains(BoundingSphere{{1, 0, 0}, 1}), Containment::Contains);
  EXPECT_EQ(sphere.Contains(BoundingSphere{{3, 0, 0}, 1.5f}), Containment::Intersects);
  EXPECT_EQ(sphere.Contains(BoundingSphere{{4, 0, 0}, 1.5f}), Containment::Disjoint);
  EXPECT_TRUE(sphere.Intersects(BoundingSphere{{4, 0, 0}, 2}));  // touching

  BoundingBox box{{4, 4, 0}, {1, 1, 1}};  // nearest corner (3, 3, z): 4.24 away
  EXPECT_FALSE(sphere.Intersects(box));
  EXPECT_TRUE(BoundingSphere({{0, 0, 0}, 4.3f}).Intersects(box));
  // Turned 45 degrees, the box points a corner at the origin: 4 - sqrt2 = 2.59 away.
  BoundingOrientedBox turned{{4, 0, 0}, {1, 1, 1}, quaternion::RotationAxis({0, 0, 1}, kPi / 4)};
  EXPECT_FALSE(BoundingSphere({{0, 0, 0}, 2.5f}).Intersects(turned));  // corner at 4 - 1.414
  EXPECT_TRUE(BoundingSphere({{0, 0, 0}, 2.6f}).Intersects(turned));
}

TEST(BoundingSphereTest, TransformMovesCentreAndScalesByTheLargestAxis) {
  BoundingSphere sphere{{1, 0, 0}, 2};
  // Row vectors apply the leftmost matrix first: (1,0,0) is unchanged by the scale, turns to
  // (0,1,0), then moves to (0,1,5). The radius grows by the largest axis scale, 2 * 3 = 6, because
  // a smaller factor would leave stretched points outside.
  BoundingSphere moved = sphere.Transform(float4x4::Scaling({1, 3, 2}) * float4x4::RotationZ(kPi / 2) *
                                          float4x4::Translation({0, 0, 5}));
  EXPECT_TRUE(Near(moved.center, {0, 1, 5}));
  EXPECT_FLOAT_EQ(moved.radius, 6);
}

TEST(BoundingBoxTest, ContainmentAndIntersectionIncludeTouching) {
  BoundingBox box = BoundingBox::CreateFromMinMax({-1, -2, -3}, {1, 2, 3});
  EXPECT_TRUE(Near(box.extents, {1, 2, 3}));
  struct Case {
    BoundingBox other;
    Containment expected;
  };
  // A box equal to the outer one still counts as contained. The third case spans x 0.5 to 2.5, so
  // it crosses the face at 1; the last starts at z = 6.5 - 3 = 3.5, past 3, and a gap on that one
  // axis is enough to be disjoint.
  const Case cases[] = {
      {{{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, Containment::Contains},
      {{{0, 0, 0}, {1, 2, 3}}, Containment::Contains},
      {{{1.5f, 0, 0}, {1, 1, 1}}, Containment::Intersects},
      {{{2, 0, 0}, {1, 1, 1}}, Containment::Intersects},  // shares the face x = 1
      {{{2.01f, 0, 0}, {1, 1, 1}}, Containment::Disjoint},
      {{{0, 0, 6.5f}, {1, 1, 3}}, Containment::Disjoint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "centre " << c.other.center.x << "," << c.other.center.z);
    EXPECT_EQ(box.Contains(c.other), c.expected);
    // Intersects must agree with Contains: true for both full containment and partial overlap.
    EXPECT_EQ(box.Intersects(c.other), c.expected != Containment::Disjoint);
  }
  EXPECT_EQ(box.Contains(float3{1, 2, 3}), Containment::Contains);
  EXPECT_EQ(box.Contains(float3{1, 2, 3.1f}), Containment::Disjoint);
}

TEST(BoundingBoxTest, TransformBoundsTheTurnedCorners) {
  BoundingBox unit{{0, 0, 0}, {1, 1, 1}};
  // After a 45 degree turn the x and y half sizes each become cos 45 + sin 45 = 1.414, while z
  // keeps 1. The result is again axis-aligned, so it encloses more than the turned box itself.
  BoundingBox turned = unit.Transform(float4x4::RotationZ(kPi / 4) * float4x4::Translation({10, 0, 0}));
  EXPECT_TRUE(Near(turned.center, {10, 0, 0}));
  EXPECT_TRUE(Near(turned.extents, {std::sqrt(2.0f), std::sqrt(2.0f), 1}));

  const float3 points[] = {{1, 5, -2}, {-3, 0, 4}, {2, 2, 2}};
  BoundingBox fitted = BoundingBox::CreateFromPoints(points, 3);
  // Exact comparison works because the centre (-0.5, 2.5, 1) and extents (2.5, 2.5, 3) are exact
  // in binary floating point.
  EXPECT_EQ(fitted.Min(), (float3{-3, 0, -2}));
  EXPECT_EQ(fitted.Max(), (float3{2, 5, 4}));
  // The second box spans (9,-1,-1) to (11,1,1), so it supplies the lower y and the upper x while
  // the fitted box supplies the other limits.
  BoundingBox merged = BoundingBox::CreateMerged(fitted, BoundingBox{{10, 0, 0}, {1, 1, 1}});
  EXPECT_EQ(merged.Min(), (float3{-3, -1, -2}));
  EXPECT_EQ(merged.Max(), (float3{11, 5, 4}));
}

TEST(OrientedBoxTest, TurnedBoxesMeetOnlyWhenTheirShapesDo) {
  BoundingBox square{{0, 0, 0}, {1, 1, 1}};
  quaternion eighth = quaternion::RotationAxis({0, 0, 1}, kPi / 4);
  // A diamond's near vertex lies sqrt2 = 1.414 before its centre.
  EXPECT_TRUE((BoundingOrientedBox{{2.4f, 0, 0}, {1, 1, 1}, eighth}).Intersects(square));
  EXPECT_FALSE((BoundingOrientedBox{{2.45f, 0, 0}, {1, 1, 1}, eighth}).Intersects(square));
  // Diagonally, the diamond's flat side faces the square's corner; only the
  // diamond's own axis separates them, once c * sqrt2 - 1 > sqrt2 (c > 1.707).
  EXPECT_TRUE((BoundingOrientedBox{{1.65f, 1.65f, 0}, {1, 1, 1}, eighth}).Intersects(square));
  // Along x and y the boxes still overlap, since the diamond reaches back to 1.75 - 1.414 = 0.336.
  // Its own axis gives 1.75 * 1.414 - 1 = 1.475, past the corner at 1.414.
  EXPECT_FALSE((BoundingOrientedBox{{1.75f, 1.75f, 0}, {1, 1, 1}, eighth}).Intersects(square));

  BoundingOrientedBox box{{0, 0, 0}, {2, 1, 1}, eighth};
  // The point is 1.4 * 1.414 = 1.98 from the centre, within the long half size of 2. Its mirror
  // image lies equally far along a short axis, where the limit is 1.
  EXPECT_EQ(box.Contains(float3{1.4f, 1.4f, 0}), Containment::Contains);  // along its long axis
  EXPECT_EQ(box.Contains(float3{1.4f, -1.4f, 0}), Containment::Disjoint);
}

TEST(OrientedBoxTest, EdgeAgainstEdgeIsSeparatedByTheirCrossAxis) {
  // A thin rod along (1,-1,1) passes the cube's edge x = y = 1. No face normal
  // of either box separates them; only cross(z, rod) = (1,1,0) does.
  float3 along = Normalize(float3{1, -1, 1});
  float3 n = Normalize(float3{1, 1, 0}), m = Normalize(Cross(along, n));
  float3 side = Normalize(n + m);  // turned off n, so n is not a face of the rod
  float3 third = Cross(along, side);
  // The rows are the images of local x, y and z, so the rod's extent of 3 runs along the diagonal.
  // Taking third as Cross(along, side) keeps the rows a proper rotation and not a mirror image,
  // which a quaternion could not hold.
  quaternion rodOrientation = quaternion::RotationMatrix(
      float4x4::FromRows({along.x, along.y, along.z, 0}, {side.x, side.y, side.z, 0}, {third.x, third.y, third.z, 0},
                         {0, 0, 0, 1}));
  BoundingOrientedBox cube{{0, 0, 0}, {1, 1, 1}, quaternion::Identity()};
  // Measured along n, the cube reaches 1.414 and the rod 0.1 * 1.414 = 0.141, together 1.556. This
  // centre is 1.3 * 1.414 = 1.838 away, so a gap remains; the touching rod's centre is at 1.414,
  // so it overlaps.
  BoundingOrientedBox apart{{1.3f, 1.3f, 0}, {3, 0.1f, 0.1f}, rodOrientation};
  BoundingOrientedBox touching{{1, 1, 0}, {3, 0.1f, 0.1f}, rodOrientation};
  EXPECT_FALSE(cube.Intersects(apart));
  EXPECT_FALSE(apart.Intersects(cube));
  EXPECT_TRUE(cube.Intersects(touching));
}

TEST(OrientedBoxTest, SeparatingAxisNeverMissesAnOverlap) {
  // Any sampled point inside both boxes proves they overlap.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(-1, 1), size(0.3f, 1.5f), angle(-kPi, kPi);
  int overlapsFound = 0;
  for (int trial = 0; trial < 300; ++trial) {
    // The constant 1 in each rotation axis keeps it from having zero length, which would leave no
    // direction to turn about.
    BoundingOrientedBox a{{0, 0, 0}, {size(random), size(random), size(random)},
                          quaternion::RotationAxis({unit(random), unit(random), 1}, angle(random))};
    BoundingOrientedBox b{{unit(random) * 3, unit(random) * 3, unit(random) * 3},
                          {size(random), size(random), size(random)},
                          quaternion::RotationAxis({1, unit(random), unit(random)}, angle(random))};
    bool sampledOverlap = false;
    for (int i = 0; i < 400 && !sampledOverlap; ++i) {
      // Each sample is drawn in the box's local frame, within its extents, then rotated and moved
      // into world space, so it lies inside a by construction.
      float3 local{unit(random) * a.extents.x, unit(random) * a.extents.y, unit(random) * a.extents.z};
      sampledOverlap = b.Contains(a.center + Rotate(local, a.orientation)) == Containment::Contains;
    }
    // The check runs one way only. Finding no shared point proves nothing, as a thin overlap can
    // escape 400 samples, so such pairs are left unjudged.
    if (sampledOverlap) {
      ++overlapsFound;
      EXPECT_TRUE(a.Intersects(b)) << "trial " << trial;
      EXPECT_TRUE(b.Intersects(a)) << "trial " << trial;
    }
  }
  // Without this count the test could pass with no pair ever checked.
  EXPECT_GT(overlapsFound, 20) << "the sample should exercise overlapping pairs";
}

TEST(OrientedBoxTest, TransformMovesTheCornersWithTheMatrix) {
  BoundingOrientedBox box{{1, 2, 3}, {1, 2, 3}, quaternion::RotationAxis({0, 1, 1}, 0.5f)};
  // The scale is uniform so that the result is still a box; unequal scales on a turned box would
  // shear it, and no oriented box could match the moved corners.
  float4x4 m = float4x4::Scaling({2, 2, 2}) * float4x4::RotationX(0.8f) * float4x4::Translation({5, -1, 0});
  std::array<float3, 8> before = box.GetCorners(), after = box.Transform(m).GetCorners();
  // Corners are compared index by index, so Transform must also preserve their order.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(Near(after[i], TransformPoint(before[i], m), 1e-4f)) << "corner " << i;
}

}  // namespace
}  // namespace platform::math
