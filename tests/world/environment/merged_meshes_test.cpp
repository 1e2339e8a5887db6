/*
 * Merges the meshes of a level of detail by material and checks the vertices, indices and
 * transforms that result. Small triangle parts are placed by mesh transforms, merged in place in
 * the model, and read back from the same group. One test follows positions and normals through the
 * transforms, the other the limit of 16-bit indices.
 */
#include "world/environment/merged_meshes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "geometry/mesh.h"
#include "platform/math/matrix.h"

namespace {

using platform::math::float3;

// Triangles share no vertices, so n triangles give 3n vertices and the indices 0 to 3n - 1. Beyond
// 21845 triangles the cast to 16 bits would wrap round.
std::shared_ptr<geometry::MeshPart> TrianglePart(const std::string& material, std::size_t triangles = 1) {
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = material;
  for (std::size_t t = 0; t < triangles; ++t) {
    for (const float3& p : {float3{0, 0, 0}, float3{1, 0, 0}, float3{0, 0, 1}}) {
      MeshVertex vertex;
      vertex.position = p;
      vertex.normal = {0, 1, 0};
      part->vertices.push_back(vertex);
      part->indices.push_back(static_cast<std::uint16_t>(part->indices.size()));
    }
  }
  return part;
}

geometry::Mesh Placed(std::shared_ptr<geometry::MeshPart> part, const platform::math::float4x4& place) {
  geometry::Mesh mesh;
  mesh.AddPart(std::move(part));
  mesh.SetTransform(place);
  return mesh;
}

TEST(MergedMeshes, EachLevelKeepsOneMeshPerMaterialPlacedAsBefore) {
  geometry::CMF tree("tree");
  const int level = tree.AddLodGroup(16);
  geometry::LodGroup& group = tree.GetLodGroups()[static_cast<std::size_t>(level)];
  group.GetMeshes().push_back(Placed(TrianglePart("wood"), platform::math::float4x4::Identity()));
  group.GetMeshes().push_back(Placed(TrianglePart("leaves"), platform::math::float4x4::Translation({5, 0, 0})));
  // Turned a quarter about z: the leaf's normal turns with it.
  const auto turned = platform::math::float4x4::RotationZ(1.5707964f) * platform::math::float4x4::Translation({0, 2, 0});
  // The left factor acts first: turn, then raise. The other way round, (1, 0, 0) would end at y =
  // 1 instead of 3.
  group.GetMeshes().push_back(Placed(TrianglePart("leaves"), turned));

  world::MergeMeshesByMaterial(tree);

  const auto& meshes = tree.GetLodGroups()[0].GetMeshes();
  ASSERT_EQ(meshes.size(), 2u);
  // Wood was added first and stays first, though leaves would lead in alphabetical order.
  EXPECT_EQ(meshes[0].GetParts()[0]->materialName, "wood");
  const geometry::MeshPart& leaves = *meshes[1].GetParts()[0];
  EXPECT_EQ(leaves.materialName, "leaves");
  ASSERT_EQ(leaves.vertices.size(), 6u);
  // The second leaf's own indices 0, 1, 2 are moved up by the 3 vertices already there.
  EXPECT_EQ(leaves.indices, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(leaves.vertices[1].position, (float3{6, 0, 0}));
  EXPECT_NEAR(leaves.vertices[4].position.y, 3.0f, 1e-5f);  // (1, 0, 0) turned to (0, 1, 0), then raised by 2
  // The normal (0, 1, 0) turns to (-1, 0, 0); the raise by 2 must not touch it.
  EXPECT_NEAR(leaves.vertices[4].normal.x, -1.0f, 1e-5f);
  // The placement is now in the vertices, so any other transform would apply it twice.
  EXPECT_TRUE(meshes[1].GetTransform() == platform::math::float4x4::Identity());
}

TEST(MergedMeshes, APartIsBegunWhereSixteenBitIndicesRunOut) {
  geometry::CMF tree("tree");
  geometry::LodGroup& group = tree.GetLodGroups()[static_cast<std::size_t>(tree.AddLodGroup(16))];
  // 9000 vertices each: the eighth no longer fits beside seven others.
  for (int k = 0; k < 8; ++k) {
    group.GetMeshes().push_back(Placed(TrianglePart("leaves", 3000), platform::math::float4x4::Identity()));
  }
  world::MergeMeshesByMaterial(tree);
  const auto& meshes = tree.GetLodGroups()[0].GetMeshes();
  ASSERT_EQ(meshes.size(), 2u);
  // Seven parts make 63000 vertices; an eighth would make 72000, beyond the 65536 that 16 bits can
  // number. It moves whole to the next mesh, where indices start from 0 again.
  EXPECT_EQ(meshes[0].GetParts()[0]->vertices.size(), 63000u);
  EXPECT_EQ(meshes[0].GetParts()[0]->indices.back(), 62999u);
  EXPECT_EQ(meshes[1].GetParts()[0]->vertices.size(), 9000u);
  EXPECT_EQ(meshes[1].GetParts()[0]->indices.back(), 8999u);
}

}  // namespace
