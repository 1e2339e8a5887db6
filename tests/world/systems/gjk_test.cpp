/*
 * Checks the collision search for convex shapes that are described just by support functions,
 * which return the farthest point in a given direction. GjkIntersect decides whether two shapes
 * overlap and leaves a simplex behind, and EpaPenetration starts from that simplex to find the
 * contact, so the contact tests assert the overlap first. The remaining tests build a simplex or a
 * face by hand and check a single step, where a wrong turn would be hard to trace from a full
 * search.
 */
#include "world/systems/gjk.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using platform::math::Dot;
using platform::math::float3;
using world::ContactInfo;
using world::GjkSimplex;
using world::SupportFunction;
using world::SupportVertex;

// The farthest of the points, the first on ties.
SupportFunction Points(std::vector<float3> points) {
  // The function owns its points, so it outlives the caller's vector. The list must not be empty,
  // because the search starts from points[0].
  return [points = std::move(points)](float3 d) {
    float3 best = points[0];
    for (const float3& p : points) {
      // The strict comparison keeps the earlier point on a tie. Ties are common with cubes: a
      // direction along an axis matches all four corners of a face.
      if (Dot(p, d) > Dot(best, d)) best = p;
    }
    return best;
  };
}

SupportFunction Cube(float3 centre, float half) {
  std::vector<float3> corners;
  for (float x : {-half, half}) {
    for (float y : {-half, half}) {
      for (float z : {-half, half}) corners.push_back(centre + float3{x, y, z});
    }
  }
  return Points(corners);
}

SupportFunction Sphere(float3 centre, float radius) {
  // The direction is normalised first, so its length does not affect the point returned.
  return [centre, radius](float3 d) { return centre + platform::math::Normalize(d) * radius; };
}

TEST(Gjk, OverlappingCubesGiveTheirContact) {
  // Along x, a covers 0.25 to 1.25 and b covers -0.5 to 0.5, so they overlap by 0.25, less than on
  // the other axes. The normal points from b towards a, and the contact point lies on a's near
  // face, at x = 0.25.
  const SupportFunction a = Cube({0.75f, 0, 0}, 0.5f), b = Cube({0, 0, 0}, 0.5f);
  GjkSimplex simplex;
  ASSERT_TRUE(world::GjkIntersect(a, b, simplex));
  EXPECT_EQ(simplex.count, 4u);
  ContactInfo contact;
  ASSERT_TRUE(world::EpaPenetration(a, b, simplex, contact));
  EXPECT_NEAR(contact.normal.x, 1.0f, 1e-4f);
  EXPECT_NEAR(contact.normal.y, 0.0f, 1e-4f);
  EXPECT_NEAR(contact.normal.z, 0.0f, 1e-4f);
  EXPECT_NEAR(contact.depth, 0.25f, 1e-4f);
  EXPECT_NEAR(contact.point.x, 0.25f, 1e-4f);
  // The support functions carry no friction, so this value comes from the contact code itself.
  EXPECT_EQ(contact.friction, 0.25f);
}

// Stacked boxes put the origin on the line of the first edges: the search
// must still grow a solid simplex and give the contact along each axis.
TEST(Gjk, AlignedCubesGiveTheirContactAlongEveryAxis) {
  for (const float3 axis : {float3{1, 0, 0}, float3{0, 1, 0}, float3{0, 0, 1}, float3{0, -1, 0}}) {
    // The sum gives each axis its own number in a failure message: 1, 2, 3 and -2.
    SCOPED_TRACE(axis.x + 2 * axis.y + 3 * axis.z);
    const SupportFunction a = Cube(axis * 0.9f, 0.5f), b = Cube({0, 0, 0}, 0.5f);
    GjkSimplex simplex;
    ASSERT_TRUE(world::GjkIntersect(a, b, simplex));
    ContactInfo contact;
    ASSERT_TRUE(world::EpaPenetration(a, b, simplex, contact));
    EXPECT_NEAR(Dot(contact.normal, axis), 1.0f, 1e-4f);
    // Two half sides make 1.0 and the centres are 0.9 apart, which leaves 0.1.
    EXPECT_NEAR(contact.depth, 0.1f, 1e-4f);
  }
}

TEST(Gjk, SeparatedShapesDoNotIntersect) {
  GjkSimplex simplex;
  // The centres are 2.5 apart against radii that sum to 2; in the overlapping pair below they are
  // about 1.51 apart.
  EXPECT_FALSE(world::GjkIntersect(Sphere({0, 0, 0}, 1), Sphere({2.5f, 0, 0}, 1), simplex));
  EXPECT_FALSE(world::GjkIntersect(Cube({0, 5, 0}, 0.5f), Cube({0, 0, 0}, 0.5f), simplex));
  GjkSimplex overlapping;
  EXPECT_TRUE(world::GjkIntersect(Sphere({0, 0, 0}, 1), Sphere({1.5f, 0.2f, 0}, 1), overlapping));
}

TEST(Gjk, ASegmentTurnsTheSearchTowardsTheOrigin) {
  GjkSimplex simplex;
  simplex.PushFront({{-1, 1, 0}, {}, {}});
  // The newest point goes to the front, so this one is the segment's start and the search looks
  // from it towards the origin.
  simplex.PushFront({{1, 0, 0}, {}, {}});
  ASSERT_EQ(simplex.count, 2u);
  EXPECT_FALSE(simplex.Evolve());
  const float3 ab = float3{-1, 1, 0} - float3{1, 0, 0};
  // The new direction must be square to the segment and lean to the origin's side. By hand, taking
  // the part along (-2, 1, 0) out of (-1, 0, 0) leaves (-0.2, -0.4, 0), which meets both checks.
  EXPECT_NEAR(Dot(simplex.direction, ab), 0.0f, 1e-6f);
  EXPECT_GT(Dot(simplex.direction, float3{-1, 0, 0}), 0.0f);
}

TEST(Gjk, ATetrahedronAroundTheOriginIsKept) {
  GjkSimplex simplex;
  // Wound as GJK builds it: every face's normal (abc, acd, adb) points away from the origin.
  const SupportVertex d{{0, 0, 1}, {1, 1, 1}, {}}, c{{-1, -1, -1}, {}, {}}, b{{1, -1, -1}, {}, {}}, a{{0, 1, -1}, {}, {}};
  // Pushed in reverse, so that a ends up at index 0 and d at index 3, where its onA is looked up
  // below.
  for (const SupportVertex& v : {d, c, b, a}) simplex.PushFront(v);
  const GjkSimplex before = simplex;
  EXPECT_TRUE(simplex.Evolve());
  EXPECT_EQ(simplex.count, 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(simplex.vertices[i].point, before.vertices[i].point);
  // The whole record moves with its point.
  EXPECT_EQ(simplex.vertices[3].onA, (float3{1, 1, 1}));
}

TEST(Gjk, ATriangleBeyondItsFaceKeepsOnlyTheNearerSide) {
  GjkSimplex simplex;
  // All three points lie in the plane z = -1, so the origin is on the upper side of the face and
  // the next direction has to point up.
  simplex.SetTriangle({{0, 0, -1}, {}, {}}, {{1, 0, -1}, {}, {}}, {{0, 1, -1}, {}, {}});
  EXPECT_FALSE(simplex.Evolve());
  EXPECT_EQ(simplex.count, 3u);
  // The origin lies on the side of +z.
  EXPECT_GT(simplex.direction.z, 0.0f);
}

TEST(Epa, ADegenerateFaceGivesNoContact) {
  // Three equal points span no area and so have no normal; the face must report failure instead of
  // a contact with a meaningless direction.
  const world::EpaFace flat({{0, 0, 1}, {}, {}}, {{0, 0, 1}, {}, {}}, {{0, 0, 1}, {}, {}});
  ContactInfo contact;
  EXPECT_FALSE(flat.ContactFromOrigin(contact));
}

}  // namespace
