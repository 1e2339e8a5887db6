#include "geometry/mesh_simplify.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "geometry/cmf.h"
#include "platform/gfx/null_device.h"
#include "tests/geometry/model_test_support.h"

namespace {

namespace math = platform::math;

MeshVertex At(math::float3 position, math::float3 normal) {
  MeshVertex vertex;
  vertex.position = position;
  vertex.normal = normal;
  vertex.color = PackColor(9, 8, 7, 6);
  return vertex;
}

// A box from `low` to `high` as twelve separate triangles (36 vertices),
// each face with its own normal.
std::shared_ptr<geometry::MeshPart> BoxOfTriangles(math::float3 low, math::float3 high) {
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = "box";
  const math::float3 c[8] = {{low.x, low.y, low.z},   {high.x, low.y, low.z},  {high.x, high.y, low.z},
                             {low.x, high.y, low.z},  {low.x, low.y, high.z},  {high.x, low.y, high.z},
                             {high.x, high.y, high.z}, {low.x, high.y, high.z}};
  const int faces[6][4] = {{0, 3, 2, 1}, {5, 6, 7, 4}, {4, 7, 3, 0}, {1, 2, 6, 5}, {3, 7, 6, 2}, {4, 0, 1, 5}};
  const math::float3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int f = 0; f < 6; ++f) {
    for (int corner : {0, 1, 2, 0, 2, 3}) part->AddVertex(At(c[faces[f][corner]], normals[f]));
  }
  return part;
}

geometry::LodGroup GroupOf(std::vector<std::shared_ptr<geometry::MeshPart>> parts,
                           const math::float4x4& transform = math::float4x4::Identity()) {
  geometry::Mesh mesh;
  for (auto& part : parts) mesh.AddPart(std::move(part));
  mesh.ApplyTransform(transform);
  return geometry::LodGroup({mesh}, 40);
}

std::size_t Triangles(const geometry::LodGroup& group) {
  std::size_t triangles = 0;
  for (const auto& mesh : group.GetMeshes()) {
    for (const auto& part : mesh.GetParts()) triangles += part->indices.size() / 3;
  }
  return triangles;
}

// Welding changes which vertices the triangles index, never what a corner
// holds; an index out of range leaves the part for the device to refuse.
TEST(GeometryWeld, TrianglesShareIdenticalCornersAndKeepWhatEachCornerHolds) {
  const auto box = BoxOfTriangles({0, 0, 0}, {1, 2, 3});
  std::vector<MeshVertex> vertices = box->vertices;
  std::vector<std::uint16_t> indices = box->indices;
  geometry::WeldIdenticalVertices(vertices, indices);
  EXPECT_EQ(vertices.size(), 24u) << "four corners a face, each face its normal";
  ASSERT_EQ(indices.size(), box->indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    EXPECT_EQ(std::memcmp(&vertices[indices[i]], &box->vertices[box->indices[i]], sizeof(MeshVertex)), 0) << i;
  }

  std::vector<MeshVertex> broken = box->vertices;
  std::vector<std::uint16_t> outOfRange = {0, 1, 36};
  geometry::WeldIdenticalVertices(broken, outOfRange);
  EXPECT_EQ(broken.size(), 36u);
  EXPECT_EQ(outOfRange, (std::vector<std::uint16_t>{0, 1, 36}));
}

// What a cell of the given size swallows goes; what spans cells stays,
// with its corners of one cell and facing merged.
TEST(GeometrySimplify, DetailWithinACellGoesAndLargerShapesStay) {
  struct Case {
    const char* name;
    math::float3 low, high;
    float cellSize;
    std::size_t triangles, vertices;
  };
  const Case cases[] = {
      {"a pebble within a cell", {0.1f, 0.1f, 0.1f}, {0.11f, 0.11f, 0.11f}, 1, 0, 0},
      {"a box across cells", {0.5f, 0.5f, 0.5f}, {4.5f, 4.5f, 4.5f}, 1, 12, 24},
      {"no cells: every vertex, welded", {0.1f, 0.1f, 0.1f}, {0.11f, 0.11f, 0.11f}, 0, 12, 24},
      {"a slab thinner than a cell keeps its wide faces", {0.5f, 0.2f, 0.5f}, {4.5f, 0.4f, 4.5f}, 1, 4, 8},
  };
  for (const Case& c : cases) {
    const geometry::LodGroup simplified = geometry::SimplifiedGroup(GroupOf({BoxOfTriangles(c.low, c.high)}), c.cellSize);
    EXPECT_EQ(simplified.GetThreshold(), 40.0f) << c.name;
    EXPECT_EQ(Triangles(simplified), c.triangles) << c.name;
    std::size_t vertices = 0;
    for (const auto& mesh : simplified.GetMeshes()) {
      ASSERT_FALSE(mesh.GetParts().empty()) << c.name << ": a mesh without parts is left out";
      for (const auto& part : mesh.GetParts()) vertices += part->vertices.size();
    }
    EXPECT_EQ(vertices, c.vertices) << c.name;
    if (c.triangles == 0) {
      EXPECT_TRUE(simplified.GetMeshes().empty()) << c.name;
    }
  }
}

// Corners of one cell merge at their mean; faces back to back (a leaf's two
// sides) keep their own corners, so each side keeps its normal.
TEST(GeometrySimplify, CornersMergeAtTheirMeanAndBackToBackFacesStayApart) {
  auto leaf = std::make_shared<geometry::MeshPart>();
  leaf->materialName = "leaf";
  const math::float3 up{0, 1, 0}, down{0, -1, 0};
  // A fan whose first two corners share a cell; the top and the bottom side.
  for (const math::float3 normal : {up, down}) {
    const float y = 0.5f;
    leaf->AddVertex(At({0.2f, y, 0.2f}, normal));
    leaf->AddVertex(At({5.5f, y, 0.5f}, normal));
    leaf->AddVertex(At({5.5f, y, 5.5f}, normal));
    leaf->AddVertex(At({0.6f, y, 0.6f}, normal));
    leaf->AddVertex(At({5.5f, y, 5.5f}, normal));
    leaf->AddVertex(At({0.5f, y, 5.5f}, normal));
  }
  const geometry::LodGroup simplified = geometry::SimplifiedGroup(GroupOf({leaf}), 1);
  ASSERT_EQ(simplified.GetMeshes().size(), 1u);
  const auto& part = *simplified.GetMeshes()[0].GetParts()[0];
  EXPECT_EQ(part.indices.size(), 12u) << "both triangles of both sides";
  EXPECT_EQ(part.vertices.size(), 8u);
  for (const MeshVertex& vertex : part.vertices) {
    if (vertex.position.x < 1 && vertex.position.z < 1) {
      EXPECT_NEAR(vertex.position.x, 0.4f, 1e-6f) << "the mean of 0.2 and 0.6";
      EXPECT_NEAR(vertex.position.z, 0.4f, 1e-6f);
    }
  }
  for (std::size_t t = 0; t < part.indices.size(); t += 3) {
    const math::float3 normal = part.vertices[part.indices[t]].normal;
    for (int k = 1; k < 3; ++k) EXPECT_EQ(part.vertices[part.indices[t + k]].normal, normal) << "triangle " << t / 3;
  }
  EXPECT_EQ(part.materialName, "leaf");
}

// Cells are measured where the mesh's transform places the part, and the
// result needs no transform of its own.
TEST(GeometrySimplify, CellsAreMeasuredWhereTheMeshPlacesThePart) {
  const auto tiny = BoxOfTriangles({0, 0, 0}, {0.01f, 0.01f, 0.01f});
  const geometry::LodGroup enlarged = geometry::SimplifiedGroup(
      GroupOf({tiny}, math::float4x4::Scaling({300, 300, 300}) * math::float4x4::Translation({10, 0, 0})), 1);
  ASSERT_EQ(Triangles(enlarged), 12u);
  EXPECT_EQ(enlarged.GetMeshes()[0].GetTransform(), math::float4x4::Identity());
  float highest = 0;
  for (const MeshVertex& vertex : enlarged.GetMeshes()[0].GetParts()[0]->vertices) {
    highest = std::max(highest, vertex.position.x);
  }
  EXPECT_NEAR(highest, 13, 1e-4f);
  float storedHighest = 0;
  for (const MeshVertex& vertex : tiny->vertices) storedHighest = std::max(storedHighest, vertex.position.x);
  EXPECT_EQ(storedHighest, 0.01f) << "the stored part is not changed";
}

// A part of `big` boxes of 2 and `tiny` boxes of a hundredth, each box 12
// triangles, of the material.
std::shared_ptr<geometry::MeshPart> BoxesOf(const std::string& material, int big, int tiny) {
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = material;
  const auto add = [&](math::float3 low, float size) {
    const auto box = BoxOfTriangles(low, low + math::float3{size, size, size});
    for (const MeshVertex& vertex : box->vertices) part->AddVertex(vertex);
  };
  for (int i = 0; i < big; ++i) add({3.0f * float(i), 0, 0}, 2);
  for (int i = 0; i < tiny; ++i) add({3.0f * float(i) + 0.5f, 3, 0.5f}, 0.01f);
  return part;
}

// What each material's parts draw: placed corners, three per triangle.
std::vector<math::float3> CornersOf(const geometry::LodGroup& group, const std::string& material) {
  std::vector<math::float3> corners;
  for (const auto& mesh : group.GetMeshes()) {
    for (const auto& part : mesh.GetParts()) {
      if (part->materialName != material) continue;
      for (std::uint16_t index : part->indices) {
        corners.push_back(math::TransformPoint(part->vertices[index].position, mesh.GetTransform()));
      }
    }
  }
  return corners;
}

// Far away each material loses its detail only where that leaves out a
// fifth of its own triangles: leaves that would lose a tenth stay whole,
// and stay the same whether or not seeds that vanish come with them.
TEST(GeometrySimplify, EachMaterialLosesItsDetailOnItsOwn) {
  geometry::LodGroup plain = GroupOf({BoxesOf("wood", 1, 0), BoxesOf("leaves", 9, 1)});
  geometry::LodGroup seeded = GroupOf({BoxesOf("wood", 1, 0), BoxesOf("leaves", 9, 1), BoxesOf("seeds", 0, 40)});
  const geometry::LodGroup& plainFar = plain.DetailGroup(1, 1, 0.8f);
  const geometry::LodGroup& seededFar = seeded.DetailGroup(1, 1, 0.8f);
  EXPECT_EQ(&plainFar, &plain) << "nothing worth a draw of its own is left out";
  EXPECT_EQ(CornersOf(seededFar, "seeds").size(), 0u) << "the seeds are smaller than a cell";
  for (const char* material : {"wood", "leaves"}) {
    SCOPED_TRACE(material);
    EXPECT_EQ(CornersOf(seededFar, material), CornersOf(plain, material));
  }
  EXPECT_EQ(CornersOf(seededFar, "leaves").size(), 3u * 120);
  // Leaves that lose a fifth lose their tiny boxes with or without seeds.
  geometry::LodGroup sparse = GroupOf({BoxesOf("leaves", 4, 1), BoxesOf("seeds", 0, 40)});
  EXPECT_EQ(CornersOf(sparse.DetailGroup(1, 1, 0.8f), "leaves").size(), 3u * 48);
}

// Detail groups are made once per cell size and go with the group's device
// model; a size that leaves nothing more out is the finer size's group,
// and no size is the group itself.
TEST(GeometrySimplify, DetailGroupsAreKeptPerCellSizeUntilTheGroupChanges) {
  geometry::CMF model("m");
  model.AddLodGroup(10);
  model.AddMesh(test_models::MeshOf(BoxesOf("box", 1, 40)), 0);
  geometry::LodGroup* group = model.GetLodGroupAt(5);
  ASSERT_EQ(group, model.GetLodGroup(0));
  EXPECT_EQ(model.GetLodGroupAt(50), group) << "one group serves every distance";
  EXPECT_EQ(&group->DetailGroup(0, 1, 0.8f), group);
  const geometry::LodGroup* far = &group->DetailGroup(1, 1, 0.8f);
  EXPECT_NE(far, group);
  EXPECT_EQ(Triangles(*far), 12u) << "the tiny boxes go";
  EXPECT_EQ(&group->DetailGroup(1, 1, 0.8f), far);
  EXPECT_EQ(&group->DetailGroup(2, 1, 0.8f), far) << "the box of 2 keeps its corners in cells of 2";
  model.AddMesh(test_models::MeshOf(BoxesOf("box", 1, 0)), 0);
  EXPECT_EQ(Triangles(group->DetailGroup(1, 1, 0.8f)), 24u);
}

}  // namespace
