/*
 * Pins down three rules of the mesh containers: a part refuses vertices its 16-bit indices cannot
 * reach, transforms accumulate in call order, and copied meshes point at the same parts.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "geometry/mesh.h"
#include "tests/geometry/model_test_support.h"

namespace {

TEST(MeshPart, AddVertexIndexesInOrderAndStopsWhereIndicesWouldWrap) {
  geometry::MeshPart part;
  for (std::size_t i = 0; i < geometry::MeshPart::kMaxVertices; ++i) part.AddVertex(test_models::Vertex(0));
  EXPECT_EQ(part.indices[1], 1);
  EXPECT_EQ(part.indices.back(), 65535);
  EXPECT_THROW(part.AddVertex(test_models::Vertex(0)), std::length_error);
  // The refused vertex must leave both arrays as they were, at 65536 entries each.
  EXPECT_EQ(part.vertices.size(), geometry::MeshPart::kMaxVertices);
  EXPECT_EQ(part.indices.size(), geometry::MeshPart::kMaxVertices);
}

TEST(Mesh, ApplyTransformAppliesAfterTheMeshsOwn) {
  using platform::math::float4x4;
  geometry::Mesh mesh;
  mesh.ApplyTransform(float4x4::Scaling({2, 2, 2}));
  // The translation sits in row 3; applied before the scaling, its 1 would have become 2.
  mesh.ApplyTransform(float4x4::Translation({1, 0, 0}));
  // Scaled first, then moved: the translation is not scaled.
  EXPECT_EQ(mesh.GetTransform().m[3][0], 1.0f);
  EXPECT_EQ(mesh.GetTransform().m[0][0], 2.0f);
}

TEST(Mesh, CopiesShareTheirParts) {
  geometry::Mesh mesh = test_models::MeshOf(test_models::Triangle("a"));
  geometry::Mesh copy = mesh;
  copy.GetParts()[0]->materialName = "changed";
  EXPECT_EQ(mesh.GetParts()[0]->materialName, "changed");
}

}  // namespace
