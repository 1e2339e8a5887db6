/*
 * Exercises cutting, merging and moving at three levels: a part, a mesh with its transform, and a
 * whole model with groups, materials and collision volumes. The cutting tests pass a point and a
 * normal, then inspect both outputs, using TrianglesOf, Closed and EnclosedVolume where the shape
 * matters. The first output takes the side the normal points to, the second the other side. A
 * false result means nothing was cut, yet the first output may still hold a copy of the whole
 * source.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "geometry/cmf.h"
#include "geometry/convex_hull.h"
#include "geometry/sphere.h"
#include "platform/gfx/null_device.h"
#include "tests/geometry/model_test_support.h"

namespace {

using geometry::CMF;
using geometry::LodGroup;
using geometry::Mesh;
using geometry::MeshPart;
using platform::math::float3;
using platform::math::float4x4;

// The non-zero tangent matters: IsCapVertex tells cap vertices from original ones by a zero
// tangent. The colour serves as a tag that shows which corner an output vertex took its attributes
// from.
MeshVertex At(float3 position, std::uint32_t color = 0) {
  MeshVertex vertex;
  vertex.position = position;
  vertex.normal = {0, 0, 1};
  vertex.tangent = {1, 0, 0, 1};
  vertex.color = color;
  vertex.textureCoordinate = {position.x, position.y};
  return vertex;
}

// The unit cube as an indexed part, wound clockwise seen from outside as
// the game's models are.
std::shared_ptr<MeshPart> UnitCube() {
  auto part = std::make_shared<MeshPart>();
  part->materialName = "stone";
  const float3 p[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  for (float3 corner : p) part->vertices.push_back(At(corner));
  // The loop below reverses the direction in which each quad is listed and splits it along the
  // diagonal from its first to its third corner: {0, 3, 2, 1} becomes the triangles 0, 2, 3 and 0,
  // 1, 2.
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 4, 7, 3}, {1, 2, 6, 5}};
  for (const auto& q : quads)
    for (int index : {q[0], q[2], q[1], q[0], q[3], q[2]}) part->indices.push_back(static_cast<std::uint16_t>(index));
  return part;
}

using FaceCorners = std::array<float3, 3>;

// Resolves indices to positions, so indexed and non-indexed parts can be checked alike. An
// incomplete triple at the end is ignored.
std::vector<FaceCorners> TrianglesOf(const MeshPart& part) {
  std::vector<FaceCorners> triangles;
  for (std::size_t i = 0; i + 2 < part.indices.size(); i += 3)
    triangles.push_back({part.vertices[part.indices[i]].position, part.vertices[part.indices[i + 1]].position,
                         part.vertices[part.indices[i + 2]].position});
  return triangles;
}

// Sums the signed volumes of the tetrahedra between the origin and each triangle. What lies
// outside the solid cancels out only if the surface is closed and wound one way, so a missing or
// flipped cap generally changes the result. The absolute value makes either winding direction
// acceptable.
float EnclosedVolume(const std::vector<FaceCorners>& triangles) {
  double volume = 0;
  for (const FaceCorners& t : triangles) volume += platform::math::Dot(t[0], platform::math::Cross(t[1], t[2])) / 6.0;
  return static_cast<float>(std::fabs(volume));
}

// Every edge belongs to exactly two triangles.
bool Closed(const std::vector<FaceCorners>& triangles) {
  // Orders the two end points, so an edge gets the same key whichever way a triangle runs along
  // it. Coordinates are compared exactly: neighbouring triangles must agree on a cut point without
  // any tolerance.
  auto key = [](float3 a, float3 b) {
    auto t = [](float3 v) { return std::make_tuple(v.x, v.y, v.z); };
    return t(a) < t(b) ? std::make_pair(t(a), t(b)) : std::make_pair(t(b), t(a));
  };
  std::map<decltype(key(float3{}, float3{})), int> edges;
  for (const FaceCorners& t : triangles)
    for (int i = 0; i < 3; ++i) ++edges[key(t[i], t[(i + 1) % 3])];
  for (const auto& [edge, count] : edges)
    if (count != 2) return false;
  // No triangles at all counts as not closed, so an empty half cannot pass.
  return !edges.empty();
}

// Split a part; outputs' cap vertices are those with a zero tangent.
struct SplitResult {
  // The return value of Split; when false, `first` can still hold the whole part.
  bool split;
  MeshPart first, second;
};

SplitResult SplitPart(const MeshPart& part, float3 point, float3 normal) {
  SplitResult result;
  result.split = MeshPart::Split(part, result.first, result.second, point, normal);
  return result;
}

bool IsCapVertex(const MeshVertex& vertex) { return vertex.tangent == platform::math::float4{0, 0, 0, 0}; }

TEST(MeshPartSplit, CubeThroughItsMiddleGivesTwoClosedHalves) {
  const auto result = SplitPart(*UnitCube(), {0.5f, 0, 0}, {2, 0, 0});  // the normal is normalised
  ASSERT_TRUE(result.split);
  for (const MeshPart* half : {&result.first, &result.second}) {
    EXPECT_EQ(half->materialName, "stone");
    EXPECT_EQ(half->vertices.size(), half->indices.size());  // non-indexed
    EXPECT_TRUE(Closed(TrianglesOf(*half)));
    // The cube's volume is 1, and the plane x = 0.5 halves it.
    EXPECT_NEAR(EnclosedVolume(TrianglesOf(*half)), 0.5f, 1e-4f);
  }
  int firstCaps = 0, secondCaps = 0;
  for (const MeshVertex& v : result.first.vertices)
    if (IsCapVertex(v)) {
      ++firstCaps;
      // The first half lies at x >= 0.5, so the cap facing out of it points against the plane's
      // normal; the second half's cap points along it.
      EXPECT_EQ(v.normal, (float3{-1, 0, 0}));
      EXPECT_EQ(v.color, 0u);
      EXPECT_EQ(v.textureCoordinate, (platform::math::float2{0, 0}));
      EXPECT_EQ(v.position.x, 0.5f);
    }
  for (const MeshVertex& v : result.second.vertices)
    if (IsCapVertex(v)) {
      ++secondCaps;
      EXPECT_EQ(v.normal, (float3{1, 0, 0}));
    }
  EXPECT_GT(firstCaps, 0);
  // Both halves are closed over the same section, one facing each way, so their caps need equally
  // many vertices.
  EXPECT_EQ(firstCaps, secondCaps);
  // The first output holds the normal's side.
  for (const MeshVertex& v : result.first.vertices) EXPECT_GE(v.position.x, 0.5f);
}

TEST(MeshPartSplit, PartWhollyOnThePositiveSideIsCopiedRounded) {
  auto part = std::make_shared<MeshPart>();
  part->alpha = true;
  part->materialName = "leaf";
  for (float3 p : {float3{1.23456f, 1, 0}, float3{2, 1, 0}, float3{1, 2, 0}}) part->AddVertex(At(p, 7));
  const auto result = SplitPart(*part, {0, 0, 0}, {0, 1, 0});
  EXPECT_FALSE(result.split);
  EXPECT_TRUE(result.second.vertices.empty());
  // Even the output that gets no triangles takes over the alpha flag and the material name.
  EXPECT_TRUE(result.second.alpha);
  EXPECT_EQ(result.second.materialName, "leaf");
  ASSERT_EQ(result.first.vertices.size(), 3u);
  // Positions are rounded to four decimals even when nothing is cut: 1.23456 becomes 1.2346.
  EXPECT_FLOAT_EQ(result.first.vertices[0].position.x, 1.2346f);
  EXPECT_EQ(result.first.vertices[0].color, 7u);
}

TEST(MeshPartSplit, DistancesRoundToTwoDecimals) {
  // A triangle whose lone low vertex sits 0.004 below the plane counts as
  // touching it and goes whole above; at 0.006 below it is cut.
  for (const auto& [depth, cut] : {std::pair{0.004f, false}, std::pair{0.006f, true}}) {
    MeshPart part;
    for (float3 p : {float3{0, -depth, 0}, float3{1, 1, 0}, float3{-1, 1, 0}}) part.AddVertex(At(p));
    // At depth 0.004 the low vertex's distance rounds to 0, so the triangle stays whole with 3
    // vertices. At 0.006 it rounds to -0.01 and the plane crosses the triangle; the quad above
    // becomes two triangles, hence 6 vertices.
    const auto result = SplitPart(part, {0, 0, 0}, {0, 1, 0});
    EXPECT_EQ(result.split, cut) << depth;
    EXPECT_EQ(result.first.vertices.size(), cut ? 6u : 3u) << depth;  // the cut leaves a quad above
  }
}

TEST(MeshPartSplit, LoneVertexSplitTakesAttributesFromItsCorners) {
  MeshPart part;
  part.AddVertex(At({0, -1, 0}, 1));
  part.AddVertex(At({1, 1, 0}, 2));  // alone above
  part.AddVertex(At({2, -1, 0}, 3));
  const auto result = SplitPart(part, {0, 0, 0}, {0, 1, 0});
  ASSERT_TRUE(result.split);
  ASSERT_EQ(result.first.vertices.size(), 3u);
  for (const MeshVertex& v : result.first.vertices) EXPECT_EQ(v.color, 2u);  // a
  std::vector<std::uint32_t> below;
  for (const MeshVertex& v : result.second.vertices)
    if (!IsCapVertex(v)) below.push_back(v.color);
  // Corner a is the lone vertex, and b and c follow it in winding order: b has colour 3 and c
  // colour 1. The quad below becomes two triangles, each taking all its attributes from one corner
  // instead of blending along the cut edges.
  EXPECT_EQ(below, (std::vector<std::uint32_t>{3, 3, 3, 1, 1, 1}));  // b, b, b; c, c, c
}

TEST(MeshPartSplit, NonFinitePositionsOrPlaneAddNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  MeshPart withNan = *UnitCube();
  withNan.vertices[3].position.y = nan;
  EXPECT_FALSE(SplitPart(withNan, {0.5f, 0, 0}, {1, 0, 0}).split);
  // One bad corner rejects the whole part; triangles that do not touch corner 3 are not output
  // either.
  EXPECT_TRUE(SplitPart(withNan, {0.5f, 0, 0}, {1, 0, 0}).first.vertices.empty());
  EXPECT_FALSE(SplitPart(*UnitCube(), {nan, 0, 0}, {1, 0, 0}).split);
  EXPECT_FALSE(SplitPart(*UnitCube(), {0.5f, 0, 0}, {std::numeric_limits<float>::infinity(), 0, 0}).split);
  MeshPart badIndex = *UnitCube();
  // The cube has only 8 vertices, so index 200 points past the array and the part is refused.
  badIndex.indices[4] = 200;
  EXPECT_FALSE(SplitPart(badIndex, {0.5f, 0, 0}, {1, 0, 0}).split);
}

TEST(MeshSplit, PlaneIsTakenIntoTheMeshSpace) {
  Mesh mesh;
  mesh.AddPart(UnitCube());
  mesh.AddPart(std::make_shared<MeshPart>());  // empty: adds nothing anywhere
  // Scaling comes first, so the cube spans x from 10 to 12 in model space, and the plane at 11
  // maps back to (11 - 10) / 2 = 0.5.
  mesh.ApplyTransform(float4x4::Scaling({2, 2, 2}) * float4x4::Translation({10, 0, 0}));
  Mesh first, second;
  // Model-space x = 11 is the cube's local x = 0.5.
  ASSERT_TRUE(mesh.Split(first, second, {11, 0, 0}, {1, 0, 0}));
  // The outputs keep the mesh's transform and their vertices stay in local space. That is why the
  // volume below is 0.5 and not the placed half's 4.
  EXPECT_EQ(first.GetTransform(), mesh.GetTransform());
  ASSERT_EQ(first.GetParts().size(), 1u);
  ASSERT_EQ(second.GetParts().size(), 1u);
  EXPECT_NEAR(EnclosedVolume(TrianglesOf(*first.GetParts()[0])), 0.5f, 1e-4f);

  Mesh flat;
  flat.AddPart(UnitCube());
  // Flattening y makes the transform singular, so the plane cannot be taken back into the mesh's
  // space; the split fails and leaves both outputs empty.
  flat.ApplyTransform(float4x4::Scaling({1, 0, 1}));
  Mesh a, b;
  EXPECT_FALSE(flat.Split(a, b, {0.5f, 0, 0}, {1, 0, 0}));
  EXPECT_TRUE(a.GetParts().empty());
  EXPECT_TRUE(b.GetParts().empty());
}

// Two groups: a cube straddling x = 0.5, and a cube wholly beyond it.
CMF TwoCubeModel() {
  CMF model("crate");
  model.AddLodGroup(20);
  model.AddLodGroup(80);
  Mesh near;
  // Two parts in the first group let the split test count one hull per part.
  near.AddPart(UnitCube());
  near.AddPart(UnitCube());
  model.GetLodGroup(0)->AddMesh(near);
  Mesh far;
  far.AddPart(UnitCube());
  // The far cube spans x from 5 to 6, out of reach of a cut at x = 0.5.
  far.ApplyTransform(float4x4::Translation({5, 0, 0}));
  model.GetLodGroup(1)->AddMesh(far);
  model.GetMaterials()["stone"] = std::make_shared<geometry::Material>("stone");
  return model;
}

TEST(CmfSplit, OutputsGetGroupsMaterialsAndHullsOfTheirFirstGroup) {
  const CMF model = TwoCubeModel();
  CMF first("a"), second("b");
  ASSERT_TRUE(model.Split(first, second, {0.5f, 0, 0}, {1, 0, 0}));
  EXPECT_EQ(first.GetLodGroups().size(), 2u);
  ASSERT_EQ(second.GetLodGroups().size(), 1u);  // the far cube stays on the normal's side
  EXPECT_EQ(second.GetLodGroups()[0].GetThreshold(), 20.0f);
  // Compares pointers: the outputs share the source's material objects.
  EXPECT_EQ(first.GetMaterials().at("stone"), model.GetMaterials().at("stone"));
  EXPECT_EQ(first.GetName(), "a");
  for (const CMF* output : {&first, &second}) {
    ASSERT_NE(output->GetCollisionModel(), nullptr);
    ASSERT_EQ(output->GetCollisionModel()->volumes.size(), 2u);  // one hull per part of group 0
    EXPECT_NE(dynamic_cast<geometry::ConvexHull*>(output->GetCollisionModel()->volumes[0].get()), nullptr);
  }
  const auto bounds = second.GetCollisionModel()->GetBounds();
  // The second output keeps the cubes from x = 0 to 0.5, so its hulls centre on 0.25.
  EXPECT_NEAR(bounds.center.x, 0.25f, 1e-5f);

  CMF left("l"), right("r");
  // Everything lies on the normal's side of x = -3, so the left output receives both groups and
  // the right one gets neither groups nor hulls.
  EXPECT_FALSE(model.Split(left, right, {-3, 0, 0}, {1, 0, 0}));
  EXPECT_EQ(left.GetLodGroups().size(), 2u);
  EXPECT_TRUE(right.GetLodGroups().empty());
  EXPECT_EQ(right.GetCollisionModel(), nullptr);
}

TEST(CmfMerge, GroupsMeshesMaterialsAndVolumes) {
  CMF model("one");
  model.AddLodGroup(10);
  model.GetLodGroup(0)->AddMesh(test_models::MeshOf(test_models::Triangle("bark")));
  auto mine = std::make_shared<geometry::Material>("bark");
  model.GetMaterials()["bark"] = mine;

  CMF other("three");
  for (float threshold : {5.0f, 50.0f, 500.0f}) {
    const int index = other.AddLodGroup(threshold);
    other.AddMesh(test_models::MeshOf(test_models::Triangle("leaf", true)), index);
  }
  other.GetMaterials()["bark"] = std::make_shared<geometry::Material>("bark");
  other.GetMaterials()["leaf"] = std::make_shared<geometry::Material>("leaf");
  auto volumes = std::make_shared<geometry::CollisionModel>();
  volumes->volumes.push_back(std::make_shared<geometry::Sphere>(float3{}, 1.0f, ""));
  other.SetCollisionModel(volumes);

  // Groups pair up by index, not by threshold: the first group gains the other's mesh but keeps
  // its 10 although the other's is 5, and the two groups without a counterpart are appended with
  // their own thresholds.
  model.Merge(other);
  ASSERT_EQ(model.GetLodGroups().size(), 3u);
  EXPECT_EQ(model.GetLodGroups()[0].GetMeshes().size(), 2u);
  EXPECT_EQ(model.GetLodGroups()[0].GetThreshold(), 10.0f);
  EXPECT_EQ(model.GetLodGroups()[2].GetThreshold(), 500.0f);
  EXPECT_TRUE(model.GetFlag());
  EXPECT_EQ(model.GetMaterials().at("bark"), mine);  // an existing entry stays
  EXPECT_EQ(model.GetMaterials().size(), 2u);
  // This model had no volumes: it now shares the other's.
  ASSERT_NE(model.GetCollisionModel(), nullptr);
  ASSERT_EQ(model.GetCollisionModel()->volumes.size(), 1u);
  EXPECT_EQ(model.GetCollisionModel()->volumes[0], volumes->volumes[0]);

  model.Merge(CMF("nothing"));  // no groups, no volumes
  EXPECT_EQ(model.GetCollisionModel()->volumes.size(), 1u);
}

TEST(CmfTransform, MovesMeshesAndVolumesAndDropsDeviceModels) {
  const auto device = platform::gfx::CreateNullDevice();
  CMF model = TwoCubeModel();
  auto cached = model.GetLodGroup(0)->CreateModel(device.get());
  model.Transform(float4x4::Translation({0, 3, 0}));  // no collision model: meshes only
  EXPECT_EQ(model.GetCollisionModel(), nullptr);
  // The model made before the move must not be handed out again, so the same call now has to give
  // a different one.
  EXPECT_NE(model.GetLodGroup(0)->CreateModel(device.get()), cached);
  EXPECT_EQ(model.GetLodGroups()[1].GetMeshes()[0].GetTransform().m[3][1], 3.0f);

  auto volumes = std::make_shared<geometry::CollisionModel>();
  volumes->volumes.push_back(std::make_shared<geometry::Sphere>(float3{}, 1.0f, ""));
  model.SetCollisionModel(volumes);
  model.Transform(float4x4::Translation({0, 3, 0}));
  // Transform installs a new collision model instead of moving the old one in place. Volumes can
  // be shared between models, as Merge does, so the original sphere has to stay at the origin.
  ASSERT_NE(model.GetCollisionModel(), volumes);
  EXPECT_EQ(dynamic_cast<geometry::Sphere&>(*model.GetCollisionModel()->volumes[0]).centre, (float3{0, 3, 0}));
  EXPECT_EQ(dynamic_cast<geometry::Sphere&>(*volumes->volumes[0]).centre, (float3{0, 0, 0}));
}

}  // namespace
