/*
 * Checks contact finding between hand-built collision models, with no world or entities behind
 * them. Small helpers wrap hulls and spheres into models that go to static calls of
 * CollisionSystem; those append to a list the test owns, and the results are compared with
 * overlaps worked out from the shapes' sizes. Later tests press boxes into a patch of sloping
 * triangles and call the GJK intersection directly on flat input.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "geometry/box.h"
#include "geometry/collision_model.h"
#include "geometry/convex_hull.h"
#include "geometry/sphere.h"
#include "platform/math/quaternion.h"
#include "world/systems/collision_system.h"
#include "world/systems/gjk.h"

namespace {

using platform::math::float3;
using world::CollisionSystem;
using world::ContactInfo;

// Adds the eight corners at centre ± half, so `half` is half the side: 0.5 gives a cube one unit
// wide.
std::shared_ptr<geometry::ConvexHull> CubeHull(float3 centre, float half) {
  auto hull = std::make_shared<geometry::ConvexHull>();
  for (float x : {-half, half}) {
    for (float y : {-half, half}) {
      for (float z : {-half, half}) hull->AddPoint(centre + float3{x, y, z});
    }
  }
  return hull;
}

geometry::CollisionModel ModelOf(std::vector<std::shared_ptr<geometry::CollisionVolume>> volumes) {
  geometry::CollisionModel model;
  model.volumes = std::move(volumes);
  return model;
}

// The first cube spans x 0.25 to 1.25 and the second -0.5 to 0.5: they share 0.25 along x but a
// whole unit along y and z, so x is the shortest way out. The normal points from the second model
// to the first, and the point lies on the first cube's face at x = 0.25.
TEST(CollideModels, CubeHullsGiveTheContactOnTheFirstModel) {
  std::vector<ContactInfo> contacts;
  int called = 0;
  const bool hit = CollisionSystem::CollideModels(contacts, ModelOf({CubeHull({0.75f, 0, 0}, 0.5f)}),
                                                  ModelOf({CubeHull({0, 0, 0}, 0.5f)}), false,
                                                  [&called](ContactInfo&) { ++called; });
  ASSERT_TRUE(hit);
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(called, 1);
  EXPECT_NEAR(contacts[0].normal.x, 1.0f, 1e-4f);
  EXPECT_NEAR(contacts[0].depth, 0.25f, 1e-4f);
  EXPECT_NEAR(contacts[0].point.x, 0.25f, 1e-4f);
  EXPECT_EQ(contacts[0].entity, 0u);
  EXPECT_FALSE(contacts[0].resolved);
  EXPECT_EQ(contacts[0].friction, 0.25f);
}

TEST(CollideModels, SpheresApartOrBarelyTouchingGiveNothing) {
  struct Case {
    const char* what;
    float gap;
  };
  // Two radii of 1 meet at a distance of 2. At 1.9995 the spheres overlap by 0.0005, which must
  // still count as no contact.
  for (const Case c : {Case{"apart", 2.5f}, Case{"touching", 2.0f}, Case{"half the minimum deep", 2.0f - 0.0005f}}) {
    SCOPED_TRACE(c.what);
    std::vector<ContactInfo> contacts;
    EXPECT_FALSE(CollisionSystem::CollideModels(
        contacts, ModelOf({std::make_shared<geometry::Sphere>(float3{0, 0, 0}, 1.0f, "")}),
        ModelOf({std::make_shared<geometry::Sphere>(float3{c.gap, 0, 0}, 1.0f, "")}), false, nullptr));
    EXPECT_TRUE(contacts.empty());
  }
  std::vector<ContactInfo> contacts;
  EXPECT_TRUE(CollisionSystem::CollideModels(contacts, ModelOf({std::make_shared<geometry::Sphere>(float3{0, 0, 0}, 1.0f, "")}),
                                             ModelOf({std::make_shared<geometry::Sphere>(float3{1.5f, 0, 0}, 1.0f, "")}),
                                             false, nullptr));
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_NEAR(contacts[0].depth, 0.5f, 0.05f);
  EXPECT_LT(contacts[0].normal.x, -0.9f) << "from the second sphere towards the first";
}

TEST(CollideModels, StopAtFirstEndsTheSearch) {
  // The second cube begins at x = 0.1 while these end at 0.5, 0.6 and 0.7, so a full search finds
  // three contacts.
  const auto first = ModelOf({CubeHull({0, 0, 0}, 0.5f), CubeHull({0.1f, 0, 0}, 0.5f), CubeHull({0.2f, 0, 0}, 0.5f)});
  const auto second = ModelOf({CubeHull({0.6f, 0, 0}, 0.5f)});
  for (bool stop : {true, false}) {
    // One contact is in the list beforehand, so the sizes expected are 1 + 1 and 1 + 3; clearing
    // the list would fail here.
    std::vector<ContactInfo> contacts{ContactInfo()};
    int called = 0;
    EXPECT_TRUE(CollisionSystem::CollideModels(contacts, first, second, stop, [&called](ContactInfo&) { ++called; }));
    EXPECT_EQ(contacts.size(), stop ? 2u : 4u) << "appended after what the list held";
    EXPECT_EQ(called, stop ? 1 : 3);
  }
}

// The ground under a body is the terrain's triangles, each cell split along
// its diagonal, here from a plane rising along x and z: a contact with it
// pushes the body square out of the plane, wherever the body's corner
// meets a triangle (near an edge too, where the shortest way out of the
// two shapes leans away from the ground).
TEST(CollideModels, AContactWithTheGroundIsSquareToTheFaceUnderIt) {
  const auto height = [](float x, float z) { return 5.0f + 0.1f * x + 0.05f * z; };
  geometry::CollisionModel ground;
  for (int x = 8; x < 12; ++x) {
    for (int z = 8; z < 12; ++z) {
      const float3 corner{float(x), height(x, z), float(z)};
      const float3 far{float(x + 1), height(x + 1, z + 1), float(z + 1)};
      // `corner` and `far` end the diagonal; each of the cell's other two corners completes one
      // triangle.
      for (const auto& third : {float3{float(x + 1), height(x + 1, z), float(z)}, float3{float(x), height(x, z + 1), float(z + 1)}}) {
        auto triangle = std::make_shared<geometry::ConvexHull>();
        for (const float3& point : {corner, third, far}) triangle->AddPoint(point);
        ground.volumes.push_back(triangle);
      }
    }
  }
  const float3 up = platform::math::Normalize(float3{-0.1f, 1, -0.05f});
  const platform::math::quaternion turned{0, 0.2588190f, 0, 0.9659258f};  // 30 degrees about the vertical
  int found = 0;
  for (int i = 0; i < 10; ++i) {
    for (int j = 0; j < 10; ++j) {
      const float x = 9.5f + 0.1f * float(i), z = 9.5f + 0.1f * float(j);
      // A box of dirt turned about the vertical, its deepest corner 5 mm under the plane.
      auto box = std::make_shared<geometry::Box>(float3{x, 0, z}, turned, float3{0.3f, 0.3f, 0.3f});
      // The support point against the normal is the corner lying furthest below the plane, taken
      // while centre.y is still 0. The shift then puts it 0.005 under the plane measured
      // vertically, about 0.00497 along the normal, so a depth over 0.006 means a wrong way out.
      const float3 deepest = box->GetSupportPoint(up * -1.0f);
      box->centre.y = height(deepest.x, deepest.z) - 0.005f - deepest.y;
      std::vector<ContactInfo> contacts;
      CollisionSystem::CollideWithGround(contacts, ModelOf({box}), ground, false, nullptr);
      for (const ContactInfo& contact : contacts) {
        ++found;
        EXPECT_NEAR(contact.normal.x, up.x, 1e-3f) << "at " << x << ", " << z;
        EXPECT_NEAR(contact.normal.y, up.y, 1e-3f) << "at " << x << ", " << z;
        EXPECT_NEAR(contact.normal.z, up.z, 1e-3f) << "at " << x << ", " << z;
        EXPECT_LE(contact.depth, 0.006f) << "at " << x << ", " << z;
      }
    }
  }
  // The checks above run once per contact, so without this count they would pass if nothing were
  // found.
  EXPECT_GE(found, 100) << "every placing touches the ground";
}

// The square and the point both lie in the plane y = 0, so their difference has no volume and no
// tetrahedron can enclose the origin. The outside points are one unit beyond the edges x = 4 and z
// = 0.
TEST(GjkVolumes, APointInsideAndOutsideAFlatOutline) {
  geometry::ConvexHull square;
  for (float3 corner : {float3{0, 0, 0}, float3{4, 0, 0}, float3{4, 0, 4}, float3{0, 0, 4}}) square.AddPoint(corner);
  for (auto [x, z, inside] : {std::tuple{2.0f, 2.0f, true}, std::tuple{5.0f, 2.0f, false}, std::tuple{2.0f, -1.0f, false}}) {
    geometry::ConvexHull point;
    point.AddPoint({x, 0, z});
    world::GjkSimplex simplex;
    EXPECT_EQ(world::GjkIntersect(square, point, simplex), inside) << x << "," << z;
  }
}

}  // namespace
