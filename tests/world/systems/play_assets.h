#pragma once

#include <map>
#include <memory>
#include <string>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "geometry/box.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "geometry/material.h"
#include "geometry/mesh.h"
#include "geometry/mesh_part.h"
#include "tests/world/systems/item_assets.h"
#include "tests/world/terrain/terrain_test_support.h"
#include "world/asset_entity_manager.h"

namespace play_test {

using platform::math::float3;

// A game asset at `path` whose MaterialAsset has these strengths and
// density; made once per path (the game's assets live with the process).
inline int MaterialKind(const std::string& path, double compressive, double tensile, double density) {
  item_test::ItemKind("Plank");  // loads the game's assets
  AssetManager* assets = AssetManager::Instance();
  std::shared_ptr<Entity> found;
  if (assets->FindAssetByPath(*assets->GetGameEntityManager(), path, found) && found) return found->GetId();
  auto entity = assets->GetGameEntityManager()->CreateAsset(path);
  auto* material = new MaterialAsset();
  material->compressiveStrength = compressive;
  material->tensileStrength = tensile;
  material->density = density;
  entity->AdoptComponent(material);
  return entity->GetId();
}

// A closed box mesh from -half to +half, wound as the game's models are.
inline std::shared_ptr<geometry::MeshPart> BoxPart(float3 half) {
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = "playskin";
  for (int i = 0; i < 8; ++i) {
    MeshVertex vertex;
    vertex.position = {(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z};
    vertex.normal = {0, 1, 0};
    vertex.tangent = {1, 0, 0, 1};
    part->vertices.push_back(vertex);
  }
  // Corners 0..7 as (x, y, z) bits; each face as two triangles, drawn on
  // its outer side as a converted model's are (geometry/drawn_side.h).
  const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& q : quads)
    for (int index : {q[0], q[1], q[2], q[0], q[2], q[3]}) part->indices.push_back(static_cast<std::uint16_t>(index));
  return part;
}

// A game model asset named `name`: a box of the given size drawn by one
// mesh and colliding as one box volume of `material`. Made once per name.
inline int BoxModel(const std::string& name, float3 size, const std::string& material) {
  static std::map<std::string, int>* made = new std::map<std::string, int>();
  if (auto at = made->find(name); at != made->end()) return at->second;
  item_test::ItemKind("Plank");
  if (const int earlier = terrain_test::FindGameAsset(name)) return (*made)[name] = earlier;
  AssetManager* assets = AssetManager::Instance();
  assets->AddMaterial(std::make_shared<geometry::Material>("playskin"));
  auto cmf = std::make_shared<geometry::CMF>(name);
  const int group = cmf->AddLodGroup(1000);
  geometry::Mesh mesh;
  mesh.AddPart(BoxPart(size * 0.5f));
  cmf->AddMesh(mesh, group);
  auto shape = std::make_shared<geometry::CollisionModel>();
  auto box = std::make_shared<geometry::Box>(float3{0, 0, 0}, platform::math::quaternion{}, size);
  box->materialPath = material;
  shape->volumes.push_back(box);
  cmf->SetCollisionModel(shape);
  const int id = assets->AddModel(cmf, AssetManager::kGameSource);
  (*made)[name] = id;
  return id;
}

}  // namespace play_test
