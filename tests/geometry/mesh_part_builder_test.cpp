/*
 * Checks the triangle soup that AddTube appends to a builder and the two ways of turning it into
 * mesh parts. Each test runs a tube along a straight line, then reads the builder's vertices and
 * indices or the parts made from them. The last two arguments of AddTube are the rings along the
 * line and the sides around it. Each side of a ring is a quad of six unshared vertices, so 2 rings
 * of 8 sides give 96.
 */
#include "geometry/mesh_part_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using platform::math::float3;

// The tube takes this value as its width across: the vertices below are expected at distance 1
// from the line, not 2.
float Constant2(float&) { return 2.0f; }

float DistanceToYAxis(float3 p) { return std::sqrt(p.x * p.x + p.z * p.z); }

TEST(MeshPartBuilderTube, OneRingOfThreeSidesMakes18VerticesAndTheNextTubeContinuesAt18) {
  MeshPartBuilder builder;
  builder.AddTube({{0, 0, 0}, {0, 1, 0}}, Constant2, 1, 3);
  ASSERT_EQ(builder.vertices.size(), 18u);
  for (uint16_t k = 0; k < 18; ++k) EXPECT_EQ(builder.indices[k], k);
  builder.AddTube({{0, 0, 0}, {0, 1, 0}}, Constant2, 1, 3);
  ASSERT_EQ(builder.indices.size(), 36u);
  // The second tube's indices count on from the 18 vertices already there, so both tubes can share
  // one vertex array.
  EXPECT_EQ(builder.indices[18], 18);
  geometry::MeshPart part;
  builder.ToMeshPart(part);
  EXPECT_EQ(part.vertices.size(), 36u);
  EXPECT_EQ(part.indices.size(), 36u);
}

TEST(MeshPartBuilderTube, RadiusTwoPutsVerticesAtDistanceOneWithOutwardNormals) {
  MeshPartBuilder builder;
  builder.AddTube({{0, 0, 0}, {0, 4, 0}}, Constant2, 2, 8);
  ASSERT_EQ(builder.vertices.size(), 6u * 2 * 8);
  for (const MeshVertex& v : builder.vertices) {
    EXPECT_NEAR(DistanceToYAxis(v.position), 1.0f, 1e-5f);
    EXPECT_NEAR(v.normal.y, 0.0f, 1e-5f);
    // At distance 1 from the y axis the outward unit normal equals the position's x and z, so a
    // direct comparison tests the direction.
    EXPECT_NEAR(v.normal.x, v.position.x, 1e-5f);
    EXPECT_EQ(v.color, 0u);
  }
  // The quad's corner order: a (0, 1), b (0, 0), d (1, 1), d, b, c (1, 0).
  const std::vector<std::pair<float, float>> uv = {{0, 1}, {0, 0}, {1, 1}, {1, 1}, {0, 0}, {1, 0}};
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(builder.vertices[k].textureCoordinate.x, uv[k].first);
    EXPECT_EQ(builder.vertices[k].textureCoordinate.y, uv[k].second);
  }
  // The last side wraps to side 0: its c and d are the first quad's a and b.
  const MeshVertex& lastD = builder.vertices[6 * 7 + 2];
  // Index 6 * 7 + 2 = 44 is corner d of the eighth side in the first ring.
  EXPECT_NEAR(lastD.position.x, builder.vertices[0].position.x, 1e-5f);
  EXPECT_NEAR(lastD.position.z, builder.vertices[0].position.z, 1e-5f);
}

TEST(MeshPartBuilderTube, FallbackAxisGivesFiniteRingsForVerticalAndHorizontalLines) {
  for (const float3 end : {float3{0, 3, 0}, float3{3, 0, 0}, float3{0, 0, -3}}) {
    MeshPartBuilder builder;
    builder.AddTube({{0, 0, 0}, end}, Constant2, 1, 4);
    for (const MeshVertex& v : builder.vertices) {
      ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) && std::isfinite(v.position.z));
      // Every vertex lies at distance 1 from the line.
      const float3 axis = platform::math::Normalize(end);
      // Taking away the component along the axis leaves the perpendicular offset, whose length is
      // the distance to the line.
      const float along = platform::math::Dot(v.position, axis);
      EXPECT_NEAR(platform::math::Length(v.position - axis * along), 1.0f, 1e-5f);
    }
  }
  // Along +y: N = cross(X, T) = (0, 0, 1), so the first vertex lies along cross(N, T) = -x.
  MeshPartBuilder vertical;
  vertical.AddTube({{0, 0, 0}, {0, 1, 0}}, Constant2, 1, 4);
  EXPECT_NEAR(vertical.vertices[0].position.x, -1.0f, 1e-5f);
}

TEST(MeshPartBuilderTube, TrianglesPastSixteenBitIndicesStartANewPart) {
  MeshPartBuilder builder;
  // 6 x 100 x 120 = 72000 vertices.
  builder.AddTube({{0, 0, 0}, {0, 10, 0}}, Constant2, 100, 120);
  const auto parts = builder.ToMeshParts("wood", false);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0]->vertices.size(), MeshPartBuilder::kMaxPartVertices);
  EXPECT_EQ(parts[0]->vertices.size() + parts[1]->vertices.size(), 72000u);
  for (const auto& part : parts) {
    EXPECT_EQ(part->materialName, "wood");
    // Indices are relative to their own part; one carried on from the first part would exceed the
    // second's vertex count.
    EXPECT_EQ(part->indices.back(), part->vertices.size() - 1);
  }
}

}  // namespace
