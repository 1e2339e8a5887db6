/*
 * Checks the four collision shapes, Sphere, Cylinder, Box and ConvexHull, on their own: support
 * points, bounds, volume, mass and transforms. Expected values are worked out by hand from small
 * shapes, and ExpectNear compares vectors component by component where rounding can enter. Mass
 * depends on shared state, the density lookup set by SetDensityLookup, so a test that installs one
 * also removes it, either in its body or through the WithDensities fixture. With no density found,
 * a volume weighs 1 whatever its size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>

#include "geometry/box.h"
#include "geometry/convex_hull.h"
#include "geometry/cylinder.h"
#include "geometry/density_lookup.h"
#include "geometry/sphere.h"
#include "platform/debug_output.h"
#include "platform/math/matrix.h"
#include "tests/support/scratch_folder.h"

namespace {

using geometry::Box;
using geometry::ConvexHull;
using geometry::Cylinder;
using geometry::Sphere;
using platform::math::float3;
using platform::math::float4x4;
using platform::math::quaternion;

void ExpectNear(float3 actual, float3 expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Installs a density lookup for one test and removes it afterwards.
class WithDensities : public ::testing::Test {
 protected:
  void TearDown() override { geometry::SetDensityLookup(nullptr); }
  static void Densities(std::string path, double density) {
    // The lambda captures path and density by value, since it is called long after this function
    // has returned and its parameters are gone.
    geometry::SetDensityLookup([path, density](const std::string& asked) -> std::optional<double> {
      if (asked == path) return density;
      return std::nullopt;
    });
  }
};

TEST(SphereVolume, UnitSphereVolumeAndMassWithoutMaterial) {
  Sphere sphere({0, 0, 0}, 1, "");
  EXPECT_FLOAT_EQ(sphere.GetVolume(), 4.1887903f);
  EXPECT_FLOAT_EQ(sphere.GetMass(), 1.0f);
  ExpectNear(sphere.GetSupportPoint({0, 0, 1}), {0, 0, 1});
}

// A volume whose material has no record weighs 1, and the missing record
// is said once however often it is weighed.
TEST(SphereVolume, AnUnrecordedMaterialWeighsOneAndIsSaidOnce) {
  // Gives the log a folder of its own, so the text read back below holds only what this test
  // caused to be written.
  test_support::ScratchFolder scratch;
  ASSERT_TRUE(platform::SetDebugLogFile(scratch.path / "log.txt"));
  geometry::SetDensityLookup([](const std::string& path) -> std::optional<double> {
    if (path == "granite") return 2600.0;
    return std::nullopt;
  });
  Sphere unrecorded({0, 0, 0}, 1, "moonrock");
  EXPECT_FLOAT_EQ(unrecorded.GetMass(), 1.0f);
  EXPECT_FLOAT_EQ(unrecorded.GetMass(), 1.0f);
  EXPECT_FLOAT_EQ(Sphere({0, 0, 0}, 1, "granite").GetMass(), 4.1887903f * 2600.0f);
  geometry::SetDensityLookup(nullptr);
  // Closed before the file is read, so that buffered text has reached it and the log no longer
  // points into the scratch folder.
  platform::CloseDebugLogFile();
  std::ifstream in(scratch.path / "log.txt", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // In a player's words: the unit, what it means for a tool, the remedy.
  const std::string line =
      "The material \"moonrock\" has no record among the game's assets: each volume of it weighs 1 kg, and a tool "
      "of it has no strength and breaks at its first strike (name its parts after one of the game's materials)\n";
  ASSERT_NE(text.find(line), std::string::npos) << text;
  // Searches again from one character past the first hit. Finding nothing proves the second
  // GetMass call did not repeat the message.
  EXPECT_EQ(text.find(line, text.find(line) + 1), std::string::npos) << text;
}

TEST(CylinderVolume, UprightCylinderBoundsVolumeAndSupport) {
  // The axis vector is the full length, with the centre halfway along it: {0, 2, 0} around the
  // origin runs from y = -1 to 1. The volume is therefore pi * 1 * 1 * 2, about 6.283.
  Cylinder cylinder(1, {0, 2, 0}, {0, 0, 0}, "");
  const auto bounds = cylinder.GetBounds();
  ExpectNear(bounds.center, {0, 0, 0});
  ExpectNear(bounds.extents, {1, 1, 1});
  EXPECT_FLOAT_EQ(cylinder.GetVolume(), 6.2831855f);
  // The axis part of the direction picks the upper cap at y = 1, and the sideways part then moves
  // by the radius to the rim at x = 1.
  ExpectNear(cylinder.GetSupportPoint({1, 1, 0}), {1, 1, 0});
  // Straight along the axis: the cap centre, nothing sideways.
  ExpectNear(cylinder.GetSupportPoint({0, -1, 0}), {0, -1, 0});
}

TEST(CylinderVolume, TiltedCylinderBoundsComeFromSupportPoints) {
  // Axis along x: the upright shortcut would give half extents (1, 1, 1).
  Cylinder cylinder(0.5f, {4, 0, 0}, {1, 2, 3}, "");
  const auto bounds = cylinder.GetBounds();
  ExpectNear(bounds.center, {1, 2, 3});
  // Half the axis length of 4 gives 2 along x. Across the axis only the radius of 0.5 counts.
  ExpectNear(bounds.extents, {2, 0.5f, 0.5f});
}

TEST(CylinderVolume, TransformMovesCentreAndTurnsAxis) {
  Cylinder cylinder(1, {0, 2, 0}, {0, 0, 0}, "rock");
  // The left factor applies first: the cylinder turns about the origin, where its centre stays,
  // and then moves to x = 5. In the other order the centre would be swung round onto the y axis.
  const float4x4 m = float4x4::RotationZ(std::numbers::pi_v<float> / 2) * float4x4::Translation({5, 0, 0});
  auto moved = cylinder.Transformed(m);
  auto* turned = dynamic_cast<Cylinder*>(moved.get());
  ASSERT_NE(turned, nullptr);
  ExpectNear(turned->centre, {5, 0, 0});
  // The absolute value accepts either end of the axis, as a cylinder is the same when its axis is
  // reversed.
  EXPECT_NEAR(std::fabs(turned->axis.x), 2, 1e-5f);
  EXPECT_NEAR(turned->axis.y, 0, 1e-5f);
  EXPECT_EQ(turned->materialPath, "rock");
  ExpectNear(cylinder.centre, {0, 0, 0});  // the source is untouched
}

TEST(BoxVolume, SupportPointsAreCornersOrFaceCentres) {
  Box box({0, 0, 0}, quaternion::Identity(), {2, 4, 6});
  // The sizes are full lengths, so a corner lies at half of them, (1, 2, 3). A direction component
  // of 0 adds nothing on its axis: one nonzero component gives a face centre, two give the middle
  // of an edge.
  ExpectNear(box.GetSupportPoint({1, 1, 1}), {1, 2, 3});
  ExpectNear(box.GetSupportPoint({0, 1, 0}), {0, 2, 0});
  ExpectNear(box.GetSupportPoint({-1, -1, 0}), {-1, -2, 0});
}

TEST(BoxVolume, TurnedBoxSupportFollowsItsOrientation) {
  // A quarter turn about y swaps the x and z sizes.
  const auto turn = quaternion::RotationAxis({0, 1, 0}, std::numbers::pi_v<float> / 2);
  Box box({10, 0, 0}, turn, {2, 4, 6});
  const auto bounds = box.GetBounds();
  ExpectNear(bounds.center, {10, 0, 0}, 1e-4f);
  // The half sizes (1, 2, 3) become (3, 2, 1).
  ExpectNear(bounds.extents, {3, 2, 1}, 1e-4f);
}

TEST(BoxVolume, VolumeEstimateOfAnUprightBoxIsExact) {
  // The twelve support points hold all eight corners (plus face centres and
  // edge midpoints, which lie in the faces).
  Box box({3, 1, 2}, quaternion::Identity(), {2, 4, 6});
  EXPECT_NEAR(box.GetVolume(), 48.0f, 1e-3f);
}

TEST(BoxVolume, TransformReplacesOrientationWithTheMatrixRotation) {
  Box box({1, 0, 0}, quaternion::RotationAxis({1, 0, 0}, 0.3f), {2, 2, 2});
  box.Transform(float4x4::RotationY(std::numbers::pi_v<float> / 2) * float4x4::Translation({0, 5, 0}));
  // The turn takes (1, 0, 0) to (0, 0, -1) and the translation then adds 5 to y.
  ExpectNear(box.centre, {0, 5, -1}, 1e-5f);
  const auto expected = quaternion::RotationAxis({0, 1, 0}, std::numbers::pi_v<float> / 2);
  // The box's earlier 0.3 radian tilt about x must be gone, not combined with the turn. A
  // quaternion and its negative are the same rotation, hence the absolute value of the dot
  // product.
  EXPECT_NEAR(std::fabs(platform::math::Dot(box.orientation, expected)), 1.0f, 1e-5f);
}

TEST(ConvexHullVolume, RepeatedPositionsAreAddedOnce) {
  ConvexHull hull("stone", {{1, 0, 0}, {-1, 0, 0}, {1, 0, 0}});
  ASSERT_EQ(hull.GetPoints().size(), 2u);
  EXPECT_FLOAT_EQ(hull.GetRadius(), 1.0f);
  EXPECT_EQ(hull.materialPath, "stone");
  const auto [low, high] = hull.GetExtremePoints({1, 0, 0});
  ExpectNear(low, {-1, 0, 0});
  ExpectNear(high, {1, 0, 0});
  // The direction is not normalised: with {2, 0, 0} the points at x = -1 and 1 project to -2 and
  // 2.
  const auto [from, to] = hull.Project({2, 0, 0});
  EXPECT_FLOAT_EQ(from, -2);
  EXPECT_FLOAT_EQ(to, 2);
}

// AddPoint does not look for repeats, unlike the constructor that takes a list, so three calls
// give three points. The starting box of a new hull must not remain in the result: x from 0 to 2
// gives centre 1 and half extent 1.
TEST(ConvexHullVolume, AddPointKeepsDuplicatesAndTightBounds) {
  ConvexHull hull;
  ExpectNear(hull.GetBounds().extents, {1, 1, 1});  // a new hull's bounds
  hull.AddPoint({0, 0, 0});
  hull.AddPoint({2, 4, -2});
  hull.AddPoint({2, 4, -2});
  EXPECT_EQ(hull.GetPoints().size(), 3u);
  ExpectNear(hull.GetBounds().center, {1, 2, -1});
  ExpectNear(hull.GetBounds().extents, {1, 2, 1});
  // The radius is measured from the origin, not from the centre of the bounds: the farthest point
  // (2, 4, -2) gives sqrt(4 + 16 + 4).
  EXPECT_FLOAT_EQ(hull.GetRadius(), std::sqrt(24.0f));
}

TEST(ConvexHullVolume, EmptyHullHasNoSupportPoint) {
  ConvexHull hull;
  EXPECT_THROW(hull.GetSupportPoint({1, 0, 0}), std::logic_error);
  EXPECT_THROW(hull.GetExtremePoints({1, 0, 0}), std::logic_error);
  EXPECT_THROW(hull.GetVolume(), std::logic_error);
}

TEST(ConvexHullVolume, TransformedBoundsEncloseTheTurnedOldBox) {
  ConvexHull hull("", {{-1, 0, -1}, {1, 0, 1}, {0, 1, 0}});
  const auto turned = hull.Transformed(float4x4::RotationY(std::numbers::pi_v<float> / 4));
  // The turned diagonal points lie on the x axis at +-sqrt 2, but the box
  // around the turned 2x1x2 box reaches sqrt 2 along z as well.
  const auto bounds = turned->GetBounds();
  EXPECT_NEAR(bounds.extents.x, std::sqrt(2.0f), 1e-5f);
  EXPECT_NEAR(bounds.extents.z, std::sqrt(2.0f), 1e-5f);
  const auto [low, high] = turned->GetExtremePoints({0, 0, 1});
  EXPECT_LT(high.z - low.z, 1e-5f);  // the points themselves are flat in z
  // Turning about the origin keeps each point's distance from it, so the radius stays the same.
  EXPECT_FLOAT_EQ(dynamic_cast<ConvexHull&>(*turned).GetRadius(), hull.GetRadius());
}

TEST(ConvexHullVolume, VolumeOfATetrahedronHull) {
  ConvexHull hull("", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  EXPECT_NEAR(hull.GetVolume(), 1.0f / 6.0f, 1e-5f);
  ConvexHull cube("", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}});
  EXPECT_NEAR(cube.GetVolume(), 1.0f, 1e-5f);
  // Four points in the plane y = 0 enclose nothing; the result must be 0 and not an error.
  ConvexHull flat("", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}});
  EXPECT_NEAR(flat.GetVolume(), 0.0f, 1e-6f);
}

TEST_F(WithDensities, MassIsVolumeTimesMaterialDensity) {
  Densities("Materials/granite", 2.5);
  Cylinder cylinder(1, {0, 2, 0}, {0, 0, 0}, "Materials/granite");
  EXPECT_FLOAT_EQ(cylinder.GetMass(), 2.5f * cylinder.GetVolume());
  Box box({0, 0, 0}, quaternion::Identity(), {2, 2, 2});
  box.materialPath = "Materials/granite";
  EXPECT_FLOAT_EQ(box.GetMass(), static_cast<float>(2.5 * box.GetVolume()));
  Sphere unknown({0, 0, 0}, 3, "Materials/unknown");
  // A lookup is installed but has no entry for this path, so the weight is 1, not the volume of a
  // sphere of radius 3.
  EXPECT_FLOAT_EQ(unknown.GetMass(), 1.0f);
}

}  // namespace
