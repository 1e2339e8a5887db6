#include "tools/asset_writer/sample_assets.h"

#include <stdexcept>
#include <utility>

#include "assets/asset_components.h"
#include "geometry/mesh_vertex.h"
#include "tools/converter/model_converter.h"
#include "world/asset_entity_manager.h"

namespace asset_writer {

namespace {

MeshVertex Vertex(float x, float y, float z, float u, float v) {
  MeshVertex vertex;
  vertex.position = {x, y, z};
  vertex.normal = {0, 0, -1};
  vertex.tangent = {1, 0, 0, 0};
  vertex.color = PackColor(128, 128, 128, 255);
  vertex.textureCoordinate = {u, v};
  return vertex;
}

}  // namespace

std::shared_ptr<geometry::CMF> MakeRock() {
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = "stone";
  part->AddVertex(Vertex(0, 0, 0, 0, 1));
  part->AddVertex(Vertex(0, 1, 0, 0, 0));
  part->AddVertex(Vertex(1, 0, 0, 1, 1));

  geometry::Mesh mesh;
  mesh.AddPart(part);
  auto rock = std::make_shared<geometry::CMF>("rock");
  rock->GetLodGroup(rock->AddLodGroup(10))->AddMesh(mesh);

  auto stone = std::make_shared<geometry::Material>("stone");
  stone->diffuseColor = {0.5f, 0.5f, 0.5f};
  rock->GetMaterials().emplace(stone->name, stone);
  return rock;
}

std::shared_ptr<geometry::CMF> MakeOcean() {
  constexpr float kHalf = 2048;
  constexpr float kTile = 16;  // world units per texture repeat
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = "water";
  for (const auto& [x, z] : {std::pair{-kHalf, -kHalf}, {-kHalf, kHalf}, {kHalf, kHalf}, {kHalf, -kHalf}}) {
    MeshVertex vertex = Vertex(x, 0, z, x / kTile, z / kTile);
    vertex.normal = {0, 1, 0};
    vertex.color = PackColor(255, 255, 255, 255);
    part->vertices.push_back(vertex);
  }
  // Both windings: the surface shows from above and from below.
  part->indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};

  geometry::Mesh mesh;
  mesh.AddPart(part);
  auto ocean = std::make_shared<geometry::CMF>("ocean");
  ocean->GetLodGroup(ocean->AddLodGroup(100000))->AddMesh(mesh);

  auto water = std::make_shared<geometry::Material>("water");
  water->diffuseColor = {0.2f, 0.4f, 0.7f};
  water->specularColor = {0.5f, 0.5f, 0.5f};
  water->specularPower = 32;
  water->textures = {"water.DDS"};
  water->pixelShader = "Phong.cso";
  ocean->GetMaterials().emplace(water->name, water);
  return ocean;
}

std::vector<std::shared_ptr<geometry::CMF>> SampleModels() { return {MakeRock(), MakeOcean()}; }

void WriteSampleAssets(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  AssetEntityManager assets(folder);
  for (const std::shared_ptr<geometry::CMF>& model : SampleModels()) {
    ModelConverter::WriteModelFiles(*model, folder);
    std::shared_ptr<Entity> entity;
    if (assets.FindByPath(model->GetName(), entity)) continue;
    entity = assets.CreateAsset(model->GetName());
    entity->AdoptComponent(new ModelAsset(1, 1, ""));
  }
  if (!assets.Save()) throw std::runtime_error("the asset entities in " + folder.string() + " were not all saved");
}

}  // namespace asset_writer
