#include "tools/asset_writer/sample_assets.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include "assets/asset_components.h"
#include "geometry/convex_hull.h"
#include "geometry/collision_model.h"
#include "geometry/mesh_vertex.h"
#include "geometry/sphere.h"
#include "tools/asset_writer/living_models.h"
#include "tools/asset_writer/world_things.h"
#include "tools/converter/model_converter.h"
#include "world/asset_entity_manager.h"

namespace asset_writer {

namespace {

using platform::math::float3;

constexpr float kSphereRadius = 0.5f;
// The eye sits 1.7 above a body's origin and reaches 1.5: with the ball
// lifted this far the eye stands 1.3 above the ground the ball rests on, so
// the reach comes down to the ground and to what lies on it.
constexpr float kSphereLift = 0.9f;

// The pickaxe: a handle along z with a head across its far end.
constexpr float3 kHandleSize{0.06f, 0.06f, 0.9f};
constexpr float3 kHeadCentre{0.0f, 0.0f, 0.42f};
constexpr float3 kHeadSize{0.4f, 0.08f, 0.08f};

// Tangent and colour stay zero: converted sources carry neither, and no
// shipped material turns vertex colours on or names a normal map.
MeshVertex Vertex(float x, float y, float z, float u, float v) {
  MeshVertex vertex;
  vertex.position = {x, y, z};
  vertex.normal = {0, 0, -1};
  vertex.textureCoordinate = {u, v};
  return vertex;
}

// A level square of side 2 * half about the origin in one part, with
// texture coordinates repeating every `tile` units.
std::shared_ptr<geometry::CMF> FlatSquare(const std::string& name, float half, float tile,
                                          const std::string& material, float threshold) {
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = material;
  for (const auto& [x, z] : {std::pair{-half, -half}, {-half, half}, {half, half}, {half, -half}}) {
    MeshVertex vertex = Vertex(x, 0, z, x / tile, z / tile);
    vertex.normal = {0, 1, 0};
    part->vertices.push_back(vertex);
  }
  // Both windings: the surface shows from above and from below.
  part->indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};

  geometry::Mesh mesh;
  mesh.AddPart(part);
  auto model = std::make_shared<geometry::CMF>(name);
  model->GetLodGroup(model->AddLodGroup(threshold))->AddMesh(mesh);
  return model;
}

// A closed box from centre - size / 2 to centre + size / 2 in one part.
std::shared_ptr<geometry::MeshPart> BoxPart(float3 centre, float3 size, const std::string& material) {
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = material;
  const float3 half = size * 0.5f;
  // One face per axis and sign, four corners each, wound outwards.
  for (int axis = 0; axis < 3; ++axis) {
    for (const float sign : {-1.0f, 1.0f}) {
      float3 normal{0, 0, 0};
      (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) = sign;
      const float3 u = axis == 0 ? float3{0, 1, 0} : axis == 1 ? float3{0, 0, 1} : float3{1, 0, 0};
      const float3 v = platform::math::Cross(normal, u);
      const auto first = static_cast<std::uint16_t>(part->vertices.size());
      for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
        const float3 corner = normal + u * a + v * b;
        MeshVertex vertex = Vertex(centre.x + corner.x * half.x, centre.y + corner.y * half.y,
                                   centre.z + corner.z * half.z, (a + 1) / 2, (b + 1) / 2);
        vertex.normal = normal;
        part->vertices.push_back(vertex);
      }
      for (const int i : {0, 2, 1, 0, 3, 2}) part->indices.push_back(static_cast<std::uint16_t>(first + i));
    }
  }
  return part;
}

// The box from centre - size / 2 to centre + size / 2 as the hull of its
// eight corners (x fastest, then y, then z), the form a converted source
// gives it.
std::shared_ptr<geometry::ConvexHull> BoxHull(float3 centre, float3 size, const std::string& material) {
  const float3 half = size * 0.5f;
  std::vector<float3> corners;
  for (const float z : {-half.z, half.z}) {
    for (const float y : {-half.y, half.y}) {
      for (const float x : {-half.x, half.x}) corners.push_back({centre.x + x, centre.y + y, centre.z + z});
    }
  }
  return std::make_shared<geometry::ConvexHull>(material, corners);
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
  // 4096 units wide, one texture repeat every 16.
  auto ocean = FlatSquare("ocean", 2048, 16, "water", 100000);

  auto water = std::make_shared<geometry::Material>("water");
  water->diffuseColor = {0.2f, 0.4f, 0.7f};
  water->specularColor = {0.5f, 0.5f, 0.5f};
  water->specularPower = 32;
  water->textures = {"water.DDS"};
  water->pixelShader = "Phong.cso";
  ocean->GetMaterials().emplace(water->name, water);
  return ocean;
}

std::shared_ptr<geometry::CMF> MakeSphere() {
  constexpr int kRings = 12;
  constexpr int kSides = 16;
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = "skin";
  for (int ring = 0; ring <= kRings; ++ring) {
    const float polar = std::numbers::pi_v<float> * static_cast<float>(ring) / kRings;
    for (int side = 0; side <= kSides; ++side) {
      const float around = 2 * std::numbers::pi_v<float> * static_cast<float>(side) / kSides;
      const float3 normal{std::sin(polar) * std::cos(around), std::cos(polar), std::sin(polar) * std::sin(around)};
      MeshVertex vertex = Vertex(normal.x * kSphereRadius, normal.y * kSphereRadius + kSphereLift, normal.z * kSphereRadius,
                                 static_cast<float>(side) / kSides, static_cast<float>(ring) / kRings);
      vertex.normal = normal;
      part->vertices.push_back(vertex);
    }
  }
  for (int ring = 0; ring < kRings; ++ring) {
    for (int side = 0; side < kSides; ++side) {
      const auto at = [](int r, int s) { return static_cast<std::uint16_t>(r * (kSides + 1) + s); };
      part->indices.insert(part->indices.end(), {at(ring, side), at(ring, side + 1), at(ring + 1, side),
                                                 at(ring + 1, side), at(ring, side + 1), at(ring + 1, side + 1)});
    }
  }
  geometry::Mesh mesh;
  mesh.AddPart(part);
  auto sphere = std::make_shared<geometry::CMF>("sphere");
  sphere->GetLodGroup(sphere->AddLodGroup(1000))->AddMesh(mesh);
  auto skin = std::make_shared<geometry::Material>("skin");
  skin->diffuseColor = {0.9f, 0.78f, 0.66f};
  sphere->GetMaterials().emplace(skin->name, skin);
  auto collision = std::make_shared<geometry::CollisionModel>();
  collision->volumes.push_back(std::make_shared<geometry::Sphere>(float3{0, kSphereLift, 0}, kSphereRadius, "skin"));
  sphere->SetCollisionModel(std::move(collision));
  return sphere;
}

std::shared_ptr<geometry::CMF> MakePolyPlane() {
  auto plane = FlatSquare("poly_plane", 0.05f, 0.1f, "marker", 1000);
  auto marker = std::make_shared<geometry::Material>("marker");
  marker->diffuseColor = {1.0f, 0.85f, 0.2f};
  plane->GetMaterials().emplace(marker->name, marker);
  return plane;
}

std::shared_ptr<geometry::CMF> MakePickaxe() {
  // One mesh per part, as a converted source gives them.
  auto pickaxe = std::make_shared<geometry::CMF>("pickaxe");
  geometry::LodGroup* group = pickaxe->GetLodGroup(pickaxe->AddLodGroup(200));
  for (auto part : {BoxPart({0, 0, 0}, kHandleSize, "ash"), BoxPart(kHeadCentre, kHeadSize, "stone")}) {
    geometry::Mesh mesh;
    mesh.AddPart(std::move(part));
    group->AddMesh(mesh);
  }
  auto ash = std::make_shared<geometry::Material>("ash");
  ash->diffuseColor = {0.63f, 0.47f, 0.31f};
  pickaxe->GetMaterials().emplace(ash->name, ash);
  auto stone = std::make_shared<geometry::Material>("stone");
  stone->diffuseColor = {0.5f, 0.5f, 0.5f};
  pickaxe->GetMaterials().emplace(stone->name, stone);
  auto collision = std::make_shared<geometry::CollisionModel>();
  collision->volumes.push_back(BoxHull({0, 0, 0}, kHandleSize, kToolMaterial));
  collision->volumes.push_back(BoxHull(kHeadCentre, kHeadSize, kToolMaterial));
  pickaxe->SetCollisionModel(std::move(collision));
  return pickaxe;
}

MaterialAsset ToolMaterial() {
  MaterialAsset ash;
  ash.staticFriction = 0.5;
  ash.dynamicFriction = 0.4;
  ash.compressiveStrength = 6000;
  ash.tensileStrength = 4000;
  ash.density = 400;
  return ash;
}

std::vector<std::shared_ptr<geometry::Material>> PlantMaterials() {
  auto wood = std::make_shared<geometry::Material>("wood");
  wood->diffuseColor = {0.45f, 0.3f, 0.18f};
  wood->textures = {"wood.DDS"};
  auto leaves = std::make_shared<geometry::Material>("leaves");
  leaves->diffuseColor = {0.25f, 0.55f, 0.2f};
  return {wood, leaves};
}

std::vector<std::shared_ptr<geometry::CMF>> SampleModels() {
  std::vector<std::shared_ptr<geometry::CMF>> models{MakeRock(), MakeOcean(), MakeSphere(), MakePolyPlane(),
                                                     MakePickaxe()};
  for (auto& living : LivingModels()) models.push_back(std::move(living));
  for (auto& thing : WorldThingModels()) models.push_back(std::move(thing));
  return models;
}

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
  // What tools weigh and how they wear.
  std::shared_ptr<Entity> material;
  if (!assets.FindByPath(kToolMaterial, material)) {
    assets.CreateAsset(kToolMaterial)->AdoptComponent(new MaterialAsset(ToolMaterial()));
  }
  WriteWorldThingRecords(assets);
  // Plant models are made while a world runs and name these by their names.
  auto materials = std::make_shared<geometry::CMF>("plant_materials");
  for (const auto& material : PlantMaterials()) materials->GetMaterials().emplace(material->name, material);
  ModelConverter::WriteModelFiles(*materials, folder);
  std::filesystem::remove(folder / "plant_materials.cmf");
  if (!assets.Save()) throw std::runtime_error("the asset entities in " + folder.string() + " were not all saved");
}

}  // namespace asset_writer
