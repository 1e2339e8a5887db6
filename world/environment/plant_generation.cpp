/*
 * Dresses the terrain of a new world vertex by vertex: static trees are scattered at random over
 * dry grass or dirt, then dry dirt gets a thin layer of grass. The "trees" and "grass" settings
 * switch the two passes separately. The trees share one model, the world asset "tree", which has
 * to be there before GenerateTrees runs; without it the pass places none.
 */
#include <cmath>

#include "assets/manager/asset_manager.h"
#include "core/numeric.h"
#include "core/said_once.h"
#include "core/random.h"
#include "platform/math/quaternion.h"
#include "world/asset_entity_manager.h"
#include "world/environment/plant_system.h"
#include "world/environment/tree_model_builder.h"
#include "world/model_component.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"

namespace world {

namespace {

constexpr float kGrassDepth = 0.1f;
constexpr float kTreeSink = 0.2f;
// The static trees' shape: a tall kind-3 tree without leaves or seeds.
constexpr int kStaticTreeShape = 0;
constexpr float kStaticTreeScale = 7.0f;
constexpr int kStaticTreeDepth = 2;

bool FindWorldAsset(const std::string& path, std::shared_ptr<Entity>& out) {
  AssetManager* assets = AssetManager::Instance();
  AssetEntityManager* worldAssets = assets->GetWorldEntityManager();
  return worldAssets != nullptr && assets->FindAssetByPath(*worldAssets, path, out) && out;
}

}  // namespace

void PlantSystem::AddStaticTreeAsset() {
  std::shared_ptr<Entity> found;
  if (AssetManager::Instance()->GetWorldEntityManager() == nullptr || FindWorldAsset("tree", found)) return;
  auto tree = TreeModelBuilder::Build(kStaticTreeShape, kStaticTreeScale, kStaticTreeDepth, nullptr, nullptr);
  AssetManager::Instance()->AddModel(tree, AssetManager::kWorldSource);
}

void PlantSystem::Generate(std::function<void(float, std::string)>) {
  // Runs while the ground to be grassed is still dirt, so GenerateTrees has to accept both kinds.
  if (config.Get<bool>("trees")) GenerateTrees();
  if (!config.Get<bool>("grass") || !terrain) return;
  const int width = terrain->GetWorldWidth();
  for (int i = 0; i <= width; ++i) {
    for (int j = 0; j <= width; ++j) {
      TerrainVertex v = terrain->GetVertex(i, j);
      const MaterialLayer& top = v.TopLayer();
      if (v.waterDepth != 0 || top.kind != kDirt || !(top.amount > kGrassDepth)) continue;
      v.AddMaterial(MaterialLayer(kGrass, kGrassDepth));
      // The vertex is a copy, so the new layer reaches the terrain only through this call.
      terrain->SetVertex(i, j, v);
    }
  }
}

void PlantSystem::GenerateTrees() {
  if (terrain && regionManager != nullptr) {
    const int width = terrain->GetWorldWidth();
    for (int i = 0; i <= width; ++i) {
      for (int j = 0; j <= width; ++j) {
        const TerrainVertex v = terrain->GetVertex(i, j);
        const uint8_t top = v.TopLayer().kind;
        if (v.waterDepth != 0 || (top != kGrass && top != kDirt)) continue;
        const float h = v.height;
        // Falls from nearly 1 in the lowlands through 0.5 at height 256 to about 0.12 at 266, so
        // the trees thin out over a few tens of units around that height.
        const float altitude = 1.0f / (1.0f + std::exp(-10.0f / (512.0f * 0.1f) * (512.0f * 0.5f - h)));
        const float slope = std::fmax(v.normal.y - 0.5f, 0.0f);
        // Level ground has a slope term of 0.5, so the chance peaks near 0.005, about one tree in
        // 200 vertices; a normal whose y is 0.5 or less gives none.
        const float p = altitude * slope * 0.01f;
        // Written as a negated test so that a chance that is not a number is turned away too.
        if (!(p > 0.0001f) || !RandomChance(p)) continue;
        const float roll = RandomFloat(-0.05f, 0.05f);
        const float pitch = RandomFloat(-0.05f, 0.05f);
        const float yaw = RandomFloat(0, kFullTurn);
        std::shared_ptr<Entity> tree;
        if (!FindWorldAsset("tree", tree)) {
          SayOnce("The world asset \"tree\" is missing; no static tree is placed");
          continue;
        }
        const auto q = platform::math::quaternion::RotationRollPitchYaw(pitch, yaw, roll);
        Position position({static_cast<float>(i), h - kTreeSink, static_cast<float>(j)}, {q.x, q.y, q.z, q.w}, {1, 1, 1});
        const auto id = static_cast<int32_t>(tree->GetId());
        Model model(id, AssetManager::kWorldSource);
        Collision collision(id, AssetManager::kWorldSource, 1000.0f, true);
        regionManager->CreateEntity(position, model, collision);
      }
    }
  }
}

}  // namespace world
