/*
 * Turns a grid of terrain samples into a mesh with a ground part and a water part. BuildModel
 * walks the cells twice, once for each material, and makes the corner vertices afresh for every
 * cell because their texture coordinates run from 0 to 1 within it. The ground covers all cells,
 * while water is added only for triangles that touch a wet vertex.
 */
#include <cmath>
#include <limits>
#include <memory>

#include "assets/manager/asset_manager.h"
#include "geometry/cmf.h"
#include "geometry/mesh_part_builder.h"
#include "world/terrain/terrain_system.h"

namespace world {

namespace {

using platform::math::float2;

std::shared_ptr<geometry::Material> TerrainMaterial() {
  auto material = std::make_shared<geometry::Material>("terrain");
  material->pixelShader = "Terrain.cso";
  material->textures = {"dirt.DDS", "grass.DDS", "stone.DDS", "snow.DDS"};
  // Lets the colour set by MakeTerrainVertex carry the kind of the top layer.
  material->perVertexColor = true;
  material->ambientColor = {0.5f, 0.5f, 0.5f};
  return material;
}

std::shared_ptr<geometry::Material> WaterMaterial() {
  auto material = std::make_shared<geometry::Material>("water");
  material->pixelShader = "Phong.cso";
  material->textures = {"water.DDS"};
  material->alpha = 0.25f;
  material->diffuseColor = {0.5f, 0.5f, 0.5f};
  return material;
}

// The colour the terrain shader reads as the top material.
uint32_t LayerColour(uint8_t kind) {
  switch (kind) {
    case kDirt: return PackColor(255, 0, 0, 0);
    case kGrass: return PackColor(0, 255, 0, 0);
    case kSnow: return PackColor(0, 0, 255, 0);
    default: return PackColor(0, 0, 0, 0);
  }
}

const TerrainVertex& At(const TerrainSystem::Samples& samples, int a, int b) {
  return samples.samples[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
}

// Water counts only if its surface lies above height 0. Ground at -3 with a depth of 5 has its
// surface at 2 and is wet; with a depth of 2 the surface is at -1 and it is not.
bool Wet(const TerrainVertex& v) { return v.waterDepth > 0 && v.height + v.waterDepth > 0; }

}  // namespace

// The header holds the region's origin, and s is the world distance between samples, so vertex a
// lies at header[0] + s * a.
MeshVertex TerrainSystem::MakeTerrainVertex(const Samples& samples, int s, int a, int b, float2 uv) {
  const TerrainVertex& v = At(samples, a, b);
  MeshVertex vertex = AssetManager::MakeVertex(
      {static_cast<float>(samples.header[0] + s * a), v.height, static_cast<float>(samples.header[1] + s * b)}, v.normal, uv);
  vertex.color = LayerColour(v.TopLayer().kind);
  return vertex;
}

MeshVertex TerrainSystem::MakeWaterVertex(const Samples& samples, int s, int a, int b, float2 uv) {
  const TerrainVertex& v = At(samples, a, b);
  float y = 0;
  // Ground at or below 0 puts the sheet at 0. Higher ground uses its own water surface: height 5
  // with depth 1 gives 6. A dry vertex above 0 has no surface, so it borrows the lowest one around
  // it, and the sheet slopes towards that instead of standing up at the bank.
  if (v.height > 0) y = v.waterDepth != 0 ? v.height + v.waterDepth : LowestWaterSurfaceAround(samples, a, b);
  return AssetManager::MakeVertex(
      {static_cast<float>(samples.header[0] + s * a), y, static_cast<float>(samples.header[1] + s * b)}, v.waterNormal, uv);
}

// Looks at up to eight neighbours, skipping those off the grid; a dry neighbour counts with its
// ground height. Infinity would remain only without neighbours, which BuildModel's check for at
// least one cell rules out.
float TerrainSystem::LowestWaterSurfaceAround(const Samples& samples, int a, int b) {
  float lowest = std::numeric_limits<float>::infinity();
  for (int da = -1; da <= 1; ++da) {
    for (int db = -1; db <= 1; ++db) {
      const int x = a + da, z = b + db;
      if ((da == 0 && db == 0) || x < 0 || z < 0 || x > samples.cellsX || z > samples.cellsY) continue;
      const TerrainVertex& v = At(samples, x, z);
      lowest = std::fmin(lowest, v.height + v.waterDepth);
    }
  }
  return lowest;
}

std::shared_ptr<geometry::CMF> TerrainSystem::BuildModel(const Samples& samples) {
  if (samples.cellsX < 1) return nullptr;
  // The spacing grows as samples are thinned: a width of 64 gives 1 with 64 cells and 4 with 16.
  const int s = samples.header[2] / samples.cellsX;
  auto model = std::make_shared<geometry::CMF>("");
  // Group 0 is the one MakeDeviceModel asks for. Coarser detail comes from passing thinner
  // samples, not from further groups.
  model->AddLodGroup(0);
  AssetManager* assets = AssetManager::Instance();

  assets->SetMaterial(TerrainMaterial());
  MeshPartBuilder ground;
  for (int b = 0; b < samples.cellsY; ++b) {
    for (int a = 0; a < samples.cellsX; ++a) {
      const MeshVertex p00 = MakeTerrainVertex(samples, s, a, b, {0, 0});
      const MeshVertex p10 = MakeTerrainVertex(samples, s, a + 1, b, {1, 0});
      const MeshVertex p01 = MakeTerrainVertex(samples, s, a, b + 1, {0, 1});
      const MeshVertex p11 = MakeTerrainVertex(samples, s, a + 1, b + 1, {1, 1});
      // Both triangles share the diagonal from p00 to p11 and run in the same direction, so they
      // face the same way.
      ground.AddTriangle(p01, p00, p11);
      ground.AddTriangle(p11, p00, p10);
    }
  }

  assets->SetMaterial(WaterMaterial());
  MeshPartBuilder water;
  for (int b = 0; b < samples.cellsY; ++b) {
    for (int a = 0; a < samples.cellsX; ++a) {
      const bool w00 = Wet(At(samples, a, b)), w10 = Wet(At(samples, a + 1, b));
      const bool w01 = Wet(At(samples, a, b + 1)), w11 = Wet(At(samples, a + 1, b + 1));
      if (!(w00 || w10 || w01 || w11)) continue;
      const MeshVertex p00 = MakeWaterVertex(samples, s, a, b, {0, 0});
      const MeshVertex p10 = MakeWaterVertex(samples, s, a + 1, b, {1, 0});
      const MeshVertex p01 = MakeWaterVertex(samples, s, a, b + 1, {0, 1});
      const MeshVertex p11 = MakeWaterVertex(samples, s, a + 1, b + 1, {1, 1});
      // Each triangle is tested by its own three corners. If only w10 is wet, the first is left
      // out and the second is added.
      if (w00 || w11 || w01) water.AddTriangle(p01, p00, p11);
      if (w00 || w10 || w11) water.AddTriangle(p11, p00, p10);
    }
  }

  geometry::Mesh mesh;
  for (auto& part : ground.ToMeshParts("terrain", false)) mesh.AddPart(std::move(part));
  for (auto& part : water.ToMeshParts("water", true)) mesh.AddPart(std::move(part));
  model->AddMesh(mesh, 0);
  return model;
}

}  // namespace world
