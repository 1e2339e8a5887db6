/*
 * Checks how a mesh of a scene becomes the parts of a model mesh. Each test builds a small scene
 * in memory, hands its mesh to ExtractMesh and reads the vertices, indices and material name of
 * the parts that come back. Polygons turn into reversed triangle fans over vertices of their own,
 * with the node's placement already applied. The last tests cover the size of a part: a mesh with
 * too many corners is split between polygons, and a single polygon too large for a part is refused
 * with an exception.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "tests/tools/converter/zev/converter_scene_support.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

using converter_test::TestScene;

struct FanCase {
  const char* name;
  std::vector<std::vector<int>> polygons;
  std::vector<std::uint16_t> indices;
  std::size_t vertices;
};

class MeshFans : public testing::TestWithParam<FanCase> {};

TEST_P(MeshFans, EveryCornerIsAVertexAndPolygonsAreReversedFans) {
  const FanCase& c = GetParam();
  TestScene test;
  std::vector<ZevVector4> points;
  // Point i lies at x = i, so a vertex's x tells which point it was read from.
  for (int i = 0; i < 8; ++i) points.emplace_back(i, i * 2, 0, 1);
  ZevMesh* mesh = test.AddMesh(test.Root(), "shape", points, c.polygons);
  geometry::CMF model("m");
  const geometry::Mesh result = ZevModelConverter::ExtractMesh(model, mesh);
  ASSERT_EQ(result.GetParts().size(), 1u);
  const geometry::MeshPart& part = *result.GetParts()[0];
  EXPECT_EQ(part.indices, c.indices);
  ASSERT_EQ(part.vertices.size(), c.vertices);
  std::size_t k = 0;
  for (const auto& polygon : c.polygons) {
    // Vertices follow the polygons corner by corner, with none shared, so one running k covers
    // them across polygons.
    for (int corner : polygon) EXPECT_EQ(part.vertices[k++].position.x, static_cast<float>(corner));
  }
}

// A quad gives the triangles 0, 1, 2 and 0, 2, 3, each written backwards. The next polygon counts
// on from its first vertex: 4 after a quad, and 2 after a line, whose two corners become vertices
// but no triangle. Polygons over the same points still get separate vertices, hence 5, 4, 3.
INSTANTIATE_TEST_SUITE_P(
    Polygons, MeshFans,
    testing::Values(FanCase{"triangle", {{0, 1, 2}}, {2, 1, 0}, 3},
                    FanCase{"quad", {{0, 1, 2, 3}}, {2, 1, 0, 3, 2, 0}, 4},
                    FanCase{"quadThenTriangle", {{0, 1, 2, 3}, {4, 5, 6}}, {2, 1, 0, 3, 2, 0, 6, 5, 4}, 7},
                    FanCase{"lineThenTriangle", {{0, 1}, {2, 3, 4}}, {4, 3, 2}, 5},
                    FanCase{"sharedCorners", {{0, 1, 2}, {2, 1, 0}}, {2, 1, 0, 5, 4, 3}, 6}),
    [](const testing::TestParamInfo<FanCase>& info) { return info.param.name; });

TEST(MeshExtraction, PositionsAndNormalsAreGlobalAndUVsHaveVNegated) {
  TestScene test;
  ZevNode* parent = test.AddNode(test.Root(), "parent");
  parent->LclScaling.Set(ZevDouble3(2, 2, 2));
  parent->LclTranslation.Set(ZevDouble3(1, 0, 0));
  ZevMesh* mesh = test.AddTriangle(parent, "tri");
  // The third normal has length 3 and must come out with length 1.
  TestScene::AddNormals(mesh, {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 3, 0, 0}});
  TestScene::AddUVs(mesh, {{0.25, 0.75}, {1, 0}, {0, 1}});

  geometry::CMF model("m");
  const geometry::Mesh extracted = ZevModelConverter::ExtractMesh(model, mesh);
  const geometry::MeshPart& part = *extracted.GetParts()[0];
  ASSERT_EQ(part.vertices.size(), 3u);
  // Scaled by 2 and then moved by 1 in x, the point at (1, 0, 0) lands on 2 * 1 + 1 = 3.
  EXPECT_EQ(part.vertices[1].position, (platform::math::float3{3, 0, 0}));
  EXPECT_EQ(part.vertices[2].position, (platform::math::float3{1, 2, 0}));
  EXPECT_EQ(part.vertices[0].normal, (platform::math::float3{0, 0, 1}));
  EXPECT_EQ(part.vertices[2].normal, (platform::math::float3{0, 1, 0}));
  EXPECT_EQ(part.vertices[0].textureCoordinate, (platform::math::float2{0.25f, -0.75f}));
  EXPECT_EQ(part.vertices[0].tangent, (platform::math::float4{0, 0, 0, 0}));
  EXPECT_EQ(part.vertices[0].color, 0u);
}

TEST(MeshExtraction, WithoutNormalsOrIndexedUVsTheValuesStayZero) {
  TestScene test;
  ZevMesh* mesh = test.AddTriangle(test.Root(), "tri");
  if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
  // "Direct" UVs have no index: every corner reads (0, -0).
  ZevLayerElementUV* direct = ZevLayerElementUV::Create(mesh, "direct");
  direct->SetMappingMode(ZevLayerElement::ByPolygonVertex);
  direct->SetReferenceMode(ZevLayerElement::Direct);
  for (int i = 0; i < 3; ++i) direct->GetDirectArray().Add(ZevVector2(0.5, 0.5));
  mesh->GetLayer(0)->SetUVs(direct, ZevLayerElement::TextureDiffuse);

  geometry::CMF model("m");
  const geometry::Mesh extracted = ZevModelConverter::ExtractMesh(model, mesh);
  const geometry::MeshPart& part = *extracted.GetParts()[0];
  for (const MeshVertex& vertex : part.vertices) {
    EXPECT_EQ(vertex.normal, (platform::math::float3{0, 0, 0}));
    EXPECT_EQ(vertex.textureCoordinate.x, 0.0f);
    EXPECT_EQ(vertex.textureCoordinate.y, 0.0f);
    // 0 and -0 compare equal, so the sign left by negating v needs this check of its own.
    EXPECT_TRUE(std::signbit(vertex.textureCoordinate.y));
  }
}

TEST(MeshExtraction, TheFirstPolygonsMaterialNamesThePartAndIsAlphaInAnyCaseMarksBoth) {
  for (const bool alpha : {true, false}) {
    TestScene test;
    ZevMesh* mesh = test.AddTriangle(test.Root(), "tri");
    ZevSurfaceLambert* glass = ZevSurfaceLambert::Create(test.scene, "glass");
    TestScene::AddUserProperty(glass, ZevBuiltInDataType::Bool, "IsAlpha").Set(alpha);
    TestScene::AddMaterial(mesh, glass);

    geometry::CMF model("m");
    const geometry::Mesh extracted = ZevModelConverter::ExtractMesh(model, mesh);
  const geometry::MeshPart& part = *extracted.GetParts()[0];
    EXPECT_EQ(part.materialName, "glass");
    // The turn with the property set to false shows that its value decides, not its presence.
    // Scene and model are new each turn, so no flag carries over.
    EXPECT_EQ(part.alpha, alpha);
    EXPECT_EQ(model.GetFlag(), alpha);
  }
}

TEST(MeshExtraction, CornersPastSixteenBitIndicesGoOnInFurtherPartsSplitBetweenPolygons) {
  TestScene test;
  const int triangles = 21846;  // 65,538 corners: one triangle more than a part holds
  std::vector<ZevVector4> points{{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  std::vector<std::vector<int>> polygons(triangles, std::vector<int>{0, 1, 2});
  ZevMesh* mesh = test.AddMesh(test.Root(), "big", points, polygons);
  ZevSurfaceLambert* stone = ZevSurfaceLambert::Create(test.scene, "stone");
  TestScene::AddMaterial(mesh, stone);

  geometry::CMF model("m");
  const geometry::Mesh result = ZevModelConverter::ExtractMesh(model, mesh);
  ASSERT_EQ(result.GetParts().size(), 2u);
  const geometry::MeshPart& first = *result.GetParts()[0];
  const geometry::MeshPart& second = *result.GetParts()[1];
  // 65535 corners are 21845 whole triangles, so the first part is full and the last triangle goes
  // to the second.
  EXPECT_EQ(first.vertices.size(), 65535u);
  EXPECT_EQ(second.vertices.size(), 3u);
  // The part's last triangle starts at vertex 65532 and is written as 65534, 65533, 65532.
  EXPECT_EQ(first.indices.back(), 65532u);
  // Indices start again from 0 in the second part.
  EXPECT_EQ(second.indices, (std::vector<std::uint16_t>{2, 1, 0}));
  EXPECT_EQ(second.materialName, "stone");
}

TEST(MeshExtraction, APolygonLargerThanAPartThrowsNamingTheMesh) {
  TestScene test;
  // One polygon cannot be shared out, as parts split only between polygons.
  std::vector<int> corners(65537);
  for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = static_cast<int>(i % 3);
  ZevMesh* mesh = test.AddMesh(test.Root(), "huge", {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {corners});
  geometry::CMF model("m");
  try {
    ZevModelConverter::ExtractMesh(model, mesh);
    FAIL() << "no exception";
  } catch (const std::length_error& error) {
    // The quotes belong to the search, so the mesh's full name has to stand in the message.
    EXPECT_NE(std::string(error.what()).find("\"huge_mesh\""), std::string::npos) << error.what();
  }
}

}  // namespace
