#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "core/debug_log.h"
#include "core/file_error.h"
#include "core/file_failure_note.h"
#include "core/lock_set.h"
#include "core/said_once.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "world/asset_entity_manager.h"
#include "world/component_view.h"
#include "world/environment/merged_meshes.h"
#include "world/environment/plant_system.h"
#include "world/environment/tree_model_builder.h"
#include "world/model_component.h"
#include "world/region_manager.h"

namespace world {

namespace {

constexpr int32_t kTuberSeed = 1;

// Each appearance has a file of its own in the world's asset folder.
std::string ModelName(const PlantSystem::AppearanceKey& key) {
  const auto& [leaf, kind, seed, seeds] = key;
  return "tree_" + std::to_string(leaf) + "_" + std::to_string(kind) + "_" + std::to_string(seed) + "_" +
         (seeds ? "1" : "0");
}

}  // namespace

PlantSystem::AppearanceKey PlantSystem::KeyOf(const Plant& plant) {
  return {plant.leafKind[0], plant.plantKind[0], plant.seedKind, plant.seedCount > 0};
}

int32_t PlantSystem::GetSeedAsset(int32_t seedKind) {
  const SeedKindInfo* kind = SeedKindOf(seedKind);
  AssetManager* assets = AssetManager::Instance();
  AssetEntityManager* game = assets->GetGameEntityManager();
  std::shared_ptr<Entity> found;
  if (kind == nullptr || game == nullptr) return 0;
  if (!game->FindByPath(kind->assetName, found) || !found) {
    SayOnce(std::string("The seed model \"") + kind->assetName + "\" is missing from the game's assets; plants of it show no seed");
    return 0;
  }
  return static_cast<int32_t>(found->GetId());
}

std::vector<PlantSystem::AppearanceKey> PlantSystem::TreeAppearances() {
  std::vector<AppearanceKey> keys;
  // Young trees carry no seeds yet: theirs come first.
  for (const bool seeds : {false, true}) {
    for (int32_t kind = 1; kind <= 3; ++kind) {
      for (int32_t leaf = 0; leaf <= 2; ++leaf) {
        for (int32_t seed = 0; seed <= 2; ++seed) keys.emplace_back(leaf, kind, seed, seeds);
      }
    }
  }
  return keys;
}

namespace {

// A plant that shows the appearance.
Plant PlantOf(const PlantSystem::AppearanceKey& key) {
  Plant plant;
  std::tie(plant.leafKind[0], plant.plantKind[0], plant.seedKind, std::ignore) = key;
  plant.seedCount = std::get<3>(key) ? 1 : 0;
  return plant;
}

}  // namespace

namespace {

// Why the model was not made, and what to do: the first file the disk
// refused, where there was one (what failed after it, such as taking the
// model's entity back, says less).
std::string ModelFailureLine(const FileFailureNote& failures, const std::exception& thrown) {
  const int error = failures.FirstError();
  const std::string why =
      error != 0 ? DescribeFileError(error) + " (" + failures.FirstPath().string() + ")" : std::string(thrown.what());
  return "Plant models are not made (the first: " + why +
         "); the plants that would show them are not drawn until they can be: " +
         FileErrorRemedy(error, "the Saves folder");
}

}  // namespace

int32_t PlantSystem::RegisterPlantModel(const Plant& plant) {
  AssetManager* assets = AssetManager::Instance();
  const FileFailureNote failures(assets->GetAssetPath("", AssetManager::kWorldSource, "").parent_path());
  try {
    return assets->AddModel(BuildPlantModel(plant), AssetManager::kWorldSource);
  } catch (const std::exception& e) {
    // Not cached: a later request tries again.
    if (!modelFailureSaid.exchange(true)) DebugLog(ModelFailureLine(failures, e));
    return 0;
  }
}

void PlantSystem::MakeModels() {
  {
    std::lock_guard lock(modelMutex);
    if (modelsMade) return;
    modelsMade = true;
  }
  // Registered one after another on the opening thread, before any frame
  // registers models of its own: their asset ids follow this order.
  for (const AppearanceKey& key : TreeAppearances()) {
    {
      std::lock_guard lock(modelMutex);
      if (modelCache.contains(key)) continue;
    }
    const int32_t id = RegisterPlantModel(PlantOf(key));
    std::lock_guard lock(modelMutex);
    if (id != 0) modelCache.emplace(key, id);
  }
}

int32_t PlantSystem::GetPlantModel(const Plant& plant) {
  const AppearanceKey key = KeyOf(plant);
  std::lock_guard lock(modelMutex);
  if (auto cached = modelCache.find(key); cached != modelCache.end()) return cached->second;
  const int32_t id = RegisterPlantModel(plant);
  if (id != 0) modelCache.emplace(key, id);
  return id;
}

std::shared_ptr<geometry::CMF> PlantSystem::BuildPlantModel(const Plant& plant) {
  AssetManager* assets = AssetManager::Instance();
  const PlantKindInfo kind = PlantKindOf(plant.plantKind[0]);
  std::shared_ptr<geometry::CMF> leaves;
  if (const LeafKindInfo* leaf = LeafKindOf(plant.leafKind[0])) {
    // A missing leaf asset leaves the tree bare.
    if (auto model = assets->GetModelByName(leaf->assetName, AssetManager::kGameSource)) {
      leaves = std::make_shared<geometry::CMF>(*model);
    } else {
      SayOnce(std::string("The leaf model \"") + leaf->assetName + "\" is missing from the game's assets; trees of it stay bare");
    }
  }
  std::shared_ptr<geometry::CMF> seedModel;
  if (plant.seedCount > 0) {
    const int32_t seedAsset = GetSeedAsset(plant.seedKind);
    auto seed = seedAsset != 0 ? assets->GetModelById(seedAsset, AssetManager::kGameSource) : nullptr;
    if (plant.seedKind == kTuberSeed) {
      seedModel = seed;
    } else if (seed && !seed->GetLodGroups().empty() && !seed->GetLodGroup(0)->GetMeshes().empty()) {
      // The seeds hang among the leaves, at far levels with only what a
      // pixel there shows of them.
      leaves = TreeModelBuilder::LeavesWithSeed(leaves, seed->GetLodGroup(0)->GetMeshes().front(), kind.treeScale);
    }
  }
  auto tree = TreeModelBuilder::Build(kind.treeShape, kind.treeScale, kind.branchDepth, leaves, seedModel);
  tree->SetName(ModelName(KeyOf(plant)));
  // Thousands of plants are drawn each frame: a call per material, not one
  // per leaf.
  MergeMeshesByMaterial(*tree);
  return tree;
}

float PlantSystem::InitialScale(const Plant& plant) {
  const float maxVolume = plant.GetMaxVolume();
  return maxVolume > 0 ? plant.volume / maxVolume : 1.0f;
}

float PlantSystem::SeedStageVolume(const Plant& plant) {
  const SeedKindInfo* origin = SeedKindOf(plant.seedOrigin);
  const float threshold = origin != nullptr ? origin->seedStageThreshold : 0.0f;
  // Airborne seeds' threshold lies below a seed's own volume: without this
  // bound they would come up as a speck of a tree.
  return std::max(threshold, kSeedVolume);
}

bool PlantSystem::IsSeed(const Plant& plant) {
  return plant.volume <= SeedStageVolume(plant) || !(plant.GetMaxVolume() > 0);
}

PlantSystem::Look PlantSystem::LookOf(const Plant& plant) {
  if (IsSeed(plant)) return {1.0f, GetSeedAsset(plant.seedOrigin), AssetManager::kGameSource};
  return {InitialScale(plant), GetPlantModel(plant), AssetManager::kWorldSource};
}

void PlantSystem::Show(const Look& look, Position& at, Model& drawn, Collision& body) {
  at.scale = {look.scale, look.scale, look.scale};
  drawn.modelAssetId = look.asset;
  drawn.assetSource = look.source;
  body.modelId = look.asset;
  body.assetSource = look.source;
}

namespace {

// Task "Plant_UpdateScale": each plant of the regions with a model and a
// body takes the look `lookOf` gives it (none: left as it is).
void ShowEachPlant(RegionManager& regions, const RegionSet& updated,
                   const std::function<std::optional<PlantSystem::Look>(uint32_t, const Plant&)>& lookOf) {
  const auto& types = regions.typeTable;
  const auto model = static_cast<uint32_t>(types.Bit<Model>());
  const auto position = static_cast<uint32_t>(types.Bit<Position>());
  const auto plantBit = static_cast<uint32_t>(types.Bit<Plant>());
  const auto collision = static_cast<uint32_t>(types.Bit<Collision>());
  const LockSet locks(model | position | plantBit, model | position | collision, RegionManager::GetRegionIds(updated));
  TaskManager::Instance().RunTask(Task("Plant_UpdateScale", locks, [&] {
    EntityQuery<Model, Position, Plant, Collision> query(model | position | plantBit | collision, updated);
    regions.CollectView(query, 0, false);
    for (auto& entity : query) {
      Position& at = entity.Get<Position>();
      const std::optional<PlantSystem::Look> look = lookOf(at.id, entity.Get<Plant>());
      if (look) PlantSystem::Show(*look, at, entity.Get<Model>(), entity.Get<Collision>());
    }
  }));
}

}  // namespace

void PlantSystem::UpdateScales(const RegionSet& regions) {
  ShowEachPlant(*regionManager, regions, [this](uint32_t, const Plant& plant) { return LookOf(plant); });
}

}  // namespace world
