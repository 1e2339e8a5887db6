#include "tools/converter/mesh_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::math::float3;
using platform::math::float4x4;

// A mesh of one part holding the points, placed by `transform`.
geometry::Mesh MeshOf(const std::vector<float3>& points, const float4x4& transform = float4x4::Identity()) {
  auto part = std::make_shared<geometry::MeshPart>();
  for (const float3& point : points) {
    MeshVertex vertex;
    vertex.position = point;
    part->vertices.push_back(vertex);
  }
  geometry::Mesh mesh;
  mesh.AddPart(part);
  mesh.SetTransform(transform);
  return mesh;
}

// The corners of a box between the two points.
std::vector<float3> BoxCorners(float3 low, float3 high) {
  std::vector<float3> corners;
  for (float x : {low.x, high.x})
    for (float y : {low.y, high.y})
      for (float z : {low.z, high.z}) corners.push_back({x, y, z});
  return corners;
}

geometry::CMF ModelOf(const std::vector<geometry::Mesh>& meshes) {
  geometry::CMF model("thing");
  model.GetLodGroups().emplace_back(meshes, 0.0f);
  return model;
}

struct PlacementCase {
  const char* what;
  float3 low, high;
  bool far;
};

TEST(MeshPlacement, AModelIsFarFromItsOriginOnlyWhenItsMeshLiesFurtherThanItsSizeAndAMetre) {
  const std::vector<PlacementCase> cases{
      {"centred on its origin", {-0.2f, -0.05f, -0.4f}, {0.2f, 0.05f, 0.4f}, false},
      {"a corner at its origin", {0, 0, -2.54f}, {2.54f, 2.54f, 0}, false},
      {"a head above its origin, as the agent's", {-0.42f, 1.1f, -0.49f}, {0.42f, 1.98f, 0.65f}, false},
      {"a small stone 0.9 m off", {0.85f, 0, 0}, {0.95f, 0.1f, 0.1f}, false},
      {"a small stone 1.5 m off", {1.45f, 0, 0}, {1.55f, 0.1f, 0.1f}, true},
      {"a 3DS cube 146 units behind and 14 below", {-1.27f, -36.83f, -372.11f}, {1.27f, -34.29f, -369.57f}, true},
      {"a huge cube that holds its origin", {-80, -10, -70}, {90, 125, 90}, false},
  };
  for (const PlacementCase& c : cases) {
    const MeshPlacement placement = PlacementOf(ModelOf({MeshOf(BoxCorners(c.low, c.high))}));
    ASSERT_TRUE(placement.hasMesh) << c.what;
    EXPECT_EQ(placement.FarFromOrigin(), c.far) << c.what;
    EXPECT_EQ(FarFromOriginNote(placement).empty(), !c.far) << c.what;
  }
}

TEST(MeshPlacement, TheBoxTakesEveryMeshOfEveryLevelInItsPlaceAndSkipsBrokenVertices) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  geometry::CMF model("thing");
  model.GetLodGroups().emplace_back(std::vector<geometry::Mesh>{MeshOf({{0, 0, 0}, {1, 1, 1}})}, 10.0f);
  model.GetLodGroups().emplace_back(
      std::vector<geometry::Mesh>{MeshOf({{0, 0, 0}, {nan, 5, 5}}, float4x4::Translation({0, 0, -4}))}, 20.0f);
  const MeshPlacement placement = PlacementOf(model);
  ASSERT_TRUE(placement.hasMesh);
  EXPECT_EQ(placement.lowest, (float3{0, 0, -4}));
  EXPECT_EQ(placement.highest, (float3{1, 1, 1}));
  EXPECT_EQ(placement.Size(), (float3{1, 1, 5}));
  EXPECT_EQ(placement.Middle(), (float3{0.5f, 0.5f, -1.5f}));
  EXPECT_EQ(placement.DistanceFromOrigin(), 0.0f) << "the origin lies inside";
}

TEST(MeshPlacement, TheLogLineGivesTheSizeAndWhereTheMeshLiesInMetres) {
  const MeshPlacement centred = PlacementOf(ModelOf({MeshOf(BoxCorners({-0.2f, -0.001f, -0.4f}, {0.2f, 0.1f, 0.4f}))}));
  EXPECT_EQ(DescribePlacement("pickaxe", centred),
            "Model pickaxe: 0.40 x 0.10 x 0.80 m (x, y up, z), the middle of its mesh at x 0.00, y 0.05, z 0.00 "
            "from its origin");

  const MeshPlacement far = PlacementOf(ModelOf({MeshOf(BoxCorners({-1, -15, -147}, {1, -13, -145}))}));
  EXPECT_EQ(DescribePlacement("pickaxe", far),
            "Model pickaxe: 2.00 x 2.00 x 2.00 m (x, y up, z), the middle of its mesh at x 0.00, y -14.00, z "
            "-146.00 from its origin, its nearest point 145.58 m away: further than its size, so it is drawn apart "
            "from where the game places it");
  EXPECT_EQ(FarFromOriginNote(far),
            "its mesh lies 145.58 m from its origin (its middle at x 0.00, y -14.00, z -146.00), further than its "
            "size (2.00 m): the game lays a model by its origin, so it is drawn that far from where it lies. Move "
            "the mesh to its origin before converting");
  EXPECT_EQ(FarFromOriginNote(far).find("; "), std::string::npos) << "the game's separator between problems";

  const MeshPlacement none = PlacementOf(geometry::CMF("materials"));
  EXPECT_FALSE(none.hasMesh);
  EXPECT_FALSE(none.FarFromOrigin());
  EXPECT_EQ(DescribePlacement("materials", none), "Model materials: no mesh");
}

}  // namespace
