/*
 * Checks the model BuildModel makes from a grid of samples: one ground and one water material, two
 * triangles per cell, and six vertices per cell that are not shared. Flat supplies samples with
 * predictable heights, a test alters a few of them, and Parts picks the resulting mesh parts by
 * material name. BuildModel also sets up the two materials in the AssetManager singleton, which
 * the fixture brings up first. Water vertices are checked on their own through MakeWaterVertex.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "geometry/cmf.h"
#include "world/terrain/terrain_system.h"

namespace {

using world::TerrainSystem;
using Samples = TerrainSystem::Samples;

// cells x cells samples `spacing` apart at (x0, z0), dry, height = 10 + a.
Samples Flat(int cells, int spacing, int x0, int z0) {
  Samples map(cells, cells);
  // The header gives origin and extent in world units, so the spacing is extent / cells and sample
  // [a][b] lies at x0 + a * spacing, z0 + b * spacing.
  map.header = {x0, z0, cells * spacing, cells * spacing};
  for (int a = 0; a <= cells; ++a) {
    for (int b = 0; b <= cells; ++b) {
      world::TerrainVertex& v = map.samples[a][b];
      v.height = 10.0f + static_cast<float>(a);
      v.layers[world::kDirt].amount = 1;
      v.normal = {0, 1, 0};
      // Differs from the ground normal on purpose, so a water vertex that took the wrong one is
      // noticed.
      v.waterNormal = {0, 0, 1};
    }
  }
  return map;
}

// Looks only at the first mesh of LOD group 0. The result is empty when no part uses the material,
// so callers check the size before indexing.
std::vector<std::shared_ptr<geometry::MeshPart>> Parts(geometry::CMF& model, const std::string& material) {
  std::vector<std::shared_ptr<geometry::MeshPart>> parts;
  for (const auto& part : model.GetLodGroup(0)->GetMeshes().at(0).GetParts()) {
    if (part->materialName == material) parts.push_back(part);
  }
  return parts;
}

class TerrainMesh : public ::testing::Test {
 protected:
  TerrainMesh() { AssetManager::Instance(); }
};

TEST_F(TerrainMesh, TwoByTwoCellsMake24GroundVerticesPlacedBySpacing) {
  Samples map = Flat(2, 32, 64, 128);
  map.samples[2][1].layers[world::kDirt].amount = 0;  // stone on top
  map.samples[1][1].layers[world::kGrass].amount = 1;
  auto model = TerrainSystem::BuildModel(map);
  ASSERT_TRUE(model);
  ASSERT_EQ(model->GetLodGroups().size(), 1u);
  EXPECT_EQ(model->GetLodGroups()[0].GetThreshold(), 0.0f);
  EXPECT_EQ(model->GetName(), "");
  const auto ground = Parts(*model, "terrain");
  ASSERT_EQ(ground.size(), 1u);
  ASSERT_EQ(ground[0]->vertices.size(), 24u);
  // Vertices are not shared between triangles, so the index list merely counts up.
  for (uint16_t k = 0; k < 24; ++k) EXPECT_EQ(ground[0]->indices[k], k);
  // Cell (1, 0): P01 [1][1], P00 [1][0], P11 [2][1], P11, P00, P10 [2][0].
  const MeshVertex& corner = ground[0]->vertices[8];
  // Vertex 8 is sample [2][1]: x = 64 + 2 * 32 = 128, z = 128 + 1 * 32 = 160, height 10 + 2 = 12.
  // Cell (1, 0) holds vertices 6 to 11, so the first cell index runs fastest.
  EXPECT_EQ(corner.position.x, 128.0f);
  EXPECT_EQ(corner.position.z, 160.0f);
  EXPECT_EQ(corner.position.y, 12.0f);
  EXPECT_EQ(corner.textureCoordinate.x, 1.0f);
  EXPECT_EQ(corner.textureCoordinate.y, 1.0f);
  EXPECT_EQ(corner.color, PackColor(0, 0, 0, 0));                // stone
  // Only the topmost layer present colours a vertex: [1][1] has both dirt and grass and shows
  // grass alone. Stone is what remains when no layer covers it, hence all zeros above.
  EXPECT_EQ(ground[0]->vertices[9 - 3].color, PackColor(0, 255, 0, 0));  // [1][1] grass
  EXPECT_EQ(ground[0]->vertices[7].color, PackColor(255, 0, 0, 0));      // [1][0] dirt
  // A dry map has an empty water part.
  const auto water = Parts(*model, "water");
  ASSERT_EQ(water.size(), 1u);
  EXPECT_TRUE(water[0]->vertices.empty());
  EXPECT_TRUE(water[0]->alpha);
  EXPECT_FALSE(ground[0]->alpha);
}

TEST_F(TerrainMesh, MaterialsAreSetForTheDrawing) {
  // The model is dropped; the call is made for the materials it registers.
  TerrainSystem::BuildModel(Flat(1, 1, 0, 0));
  auto terrain = AssetManager::Instance()->GetMaterial("terrain");
  ASSERT_TRUE(terrain);
  EXPECT_EQ(terrain->pixelShader, "Terrain.cso");
  EXPECT_EQ(terrain->textures, (std::vector<std::string>{"dirt.DDS", "grass.DDS", "stone.DDS", "snow.DDS"}));
  EXPECT_TRUE(terrain->perVertexColor);
  EXPECT_EQ(terrain->ambientColor[0], 0.5f);
  auto water = AssetManager::Instance()->GetMaterial("water");
  ASSERT_TRUE(water);
  EXPECT_EQ(water->pixelShader, "Phong.cso");
  EXPECT_EQ(water->alpha, 0.25f);
  EXPECT_EQ(water->diffuseColor[1], 0.5f);
  // Default-constructed samples have nothing to draw and give a null model, not an empty one.
  EXPECT_EQ(TerrainSystem::BuildModel(Samples()), nullptr);
}

TEST_F(TerrainMesh, OneWetCornerGivesOnlyTheTriangleTouchingIt) {
  struct Case {
    int a, b;
    // Corners of the expected triangle's vertices, by sample.
    std::vector<std::pair<int, int>> triangle;
  };
  // The cell is split along the diagonal from (0, 0) to (1, 1). The two corners off that diagonal
  // belong to one triangle each, while a wet corner on it would bring in both.
  const Case cases[] = {{1, 0, {{1, 1}, {0, 0}, {1, 0}}}, {0, 1, {{0, 1}, {0, 0}, {1, 1}}}};
  for (const Case& c : cases) {
    Samples map = Flat(1, 1, 0, 0);
    map.samples[c.a][c.b].waterDepth = 0.5f;
    auto model = TerrainSystem::BuildModel(map);
    const auto water = Parts(*model, "water");
    ASSERT_EQ(water[0]->vertices.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(water[0]->vertices[k].position.x, static_cast<float>(c.triangle[k].first));
      EXPECT_EQ(water[0]->vertices[k].position.z, static_cast<float>(c.triangle[k].second));
      EXPECT_EQ(water[0]->vertices[k].normal.z, 1.0f);
    }
  }
}

TEST_F(TerrainMesh, WaterVertexHeights) {
  Samples map = Flat(2, 1, 0, 0);
  map.samples[0][0].height = -3;  // under the sea: surface at 0 whatever its depth
  map.samples[0][0].waterDepth = 5;
  // Ground 11 plus depth 0.5.
  map.samples[1][0].waterDepth = 0.5f;  // surface 11.5
  EXPECT_EQ(TerrainSystem::MakeWaterVertex(map, 1, 0, 0, {0, 0}).position.y, 0.0f);
  EXPECT_EQ(TerrainSystem::MakeWaterVertex(map, 1, 1, 0, {0, 0}).position.y, 11.5f);
  // The dry shore sample [1][1] meets the lowest surrounding surface, [0][0]'s 2.
  EXPECT_EQ(TerrainSystem::LowestWaterSurfaceAround(map, 1, 1), 2.0f);
  EXPECT_EQ(TerrainSystem::MakeWaterVertex(map, 1, 1, 1, {0, 0}).position.y, 2.0f);
  // A single dry sample has no water surface around it, so the minimum stays at its starting
  // value, infinity.
  EXPECT_EQ(TerrainSystem::LowestWaterSurfaceAround(Samples(0, 0), 0, 0), std::numeric_limits<float>::infinity());
}

TEST_F(TerrainMesh, MapsPastSixteenBitIndicesContinueInAnotherPart) {
  // 128 x 128 cells: 98,304 ground vertices.
  Samples map = Flat(128, 1, 0, 0);
  for (auto& column : map.samples) {
    // Wets every sample, so no water triangle is left out and water needs as many vertices as the
    // ground.
    for (auto& v : column) v.waterDepth = 1;
  }
  auto model = TerrainSystem::BuildModel(map);
  std::size_t groundVertices = 0, waterVertices = 0;
  const auto ground = Parts(*model, "terrain");
  const auto water = Parts(*model, "water");
  // 98,304 vertices exceed the 65,536 that 16-bit indices can address, but fit in two parts.
  EXPECT_EQ(ground.size(), 2u);
  EXPECT_EQ(water.size(), 2u);
  for (const auto& part : ground) {
    ASSERT_LE(part->vertices.size(), 65536u);
    // Indices start again from 0 in each part, so the last one is that part's own vertex count
    // minus one.
    EXPECT_EQ(part->indices.back(), part->vertices.size() - 1);
    groundVertices += part->vertices.size();
  }
  for (const auto& part : water) waterVertices += part->vertices.size();
  EXPECT_EQ(groundVertices, 6u * 128 * 128);
  EXPECT_EQ(waterVertices, 6u * 128 * 128);
}

}  // namespace
