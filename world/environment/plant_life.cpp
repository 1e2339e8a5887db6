#include <algorithm>
#include <cmath>
#include <string>

#include "core/debug_log.h"
#include "core/lock_set.h"
#include "core/map.h"
#include "core/numeric.h"
#include "core/random.h"
#include "core/task.h"
#include "platform/random.h"
#include "world/component_view.h"
#include "world/environment/atmosphere_system.h"
#include "world/environment/plant_system.h"
#include "world/model_component.h"
#include "world/region.h"
#include "world/region_manager.h"
#include "world/entity_removal.h"
#include "world/terrain/terrain_system.h"

namespace world {

namespace {

using platform::math::float2;
using platform::math::float3;

constexpr float kTreeMinSize = 16.0f;
constexpr uint64_t kTreeCapacity = 100;
constexpr float kUpkeep = 0.015f;
constexpr float kDrinkRadius = 4.0f;
constexpr float kDrownRadius = 1.0f;
constexpr float kMateRadius = 8.0f;
constexpr float kCrowdingSquare = 10.0f;
constexpr float kLifespan = 200.0f;

void CreatePlant(RegionManager& regions, Plant plant, float3 at, int32_t model) {
  const float s = PlantSystem::InitialScale(plant);
  Position position(at, {0, 0, 0, 1}, {s, s, s});
  Model drawn(model, 1);
  Collision body(model, 1, 1.0f, true);
  regions.CreateEntity(position, drawn, plant, body);
}

}  // namespace

float PlantSystem::SoilDepthAt(int i, int j) const {
  const TerrainVertex v = terrain->GetVertex(i, j);
  float depth = 0;
  for (const MaterialLayer& layer : v.layers) {
    if (layer.amount != 0 && layer.kind != kGrass && layer.kind != kDirt) break;
    depth += layer.amount;
  }
  return depth;
}

bool PlantSystem::CanRoot(const Plant& plant, float2 at) const {
  const float soil = SampleBilinear(at.x, at.y, [this](int i, int j) { return SoilDepthAt(i, j); });
  return soil > plant.GetRootDepth();
}

void PlantSystem::CreatePlantEntity(Plant plant, float3 at, int32_t model) {
  if (regionManager != nullptr) CreatePlant(*regionManager, plant, at, model);
}

bool PlantSystem::NewPlant(Update& update, const Plant& plant, float3 at) {
  if (terrain->GetVertex(static_cast<int>(at.x), static_cast<int>(at.z)).waterDepth != 0) return false;
  if (!CanRoot(plant, {at.x, at.z})) return false;
  const bool crowded = update.tree->Any(
      CenteredRect{at.x, at.z, kCrowdingSquare, kCrowdingSquare}, [at](const PlantTree::Item& item) {
        const float dx = item.first.x - at.x, dz = item.first.y - at.z;
        const float crown = item.second.GetMaxRadius();
        return crown * crown >= dx * dx + dz * dz;
      });
  if (crowded) return false;
  const int32_t model = GetPlantModel(plant);
  const auto& types = regionManager->typeTable;
  const auto write = static_cast<uint32_t>(types.Bit<Position>() | types.Bit<Model>() | types.Bit<Plant>() |
                                           types.Bit<Collision>());
  RegionManager* regions = regionManager;
  regionManager->deferredTasks.Add(Task("Plant_NewPlant", LockSet(0, write, regionManager->GetRegionIdsAt(at)),
                                        [regions, plant, at, model] { CreatePlant(*regions, plant, at, model); }));
  update.tree->Insert(plant, {at.x, at.z});
  return true;
}

void PlantSystem::StepPlant(Update& update, Plant& plant, float3 at) {
  const double dt = update.dt;
  const float temperature = atmosphere ? atmosphere->GetTemperature(at) : 0.0f;
  const double inflow = static_cast<double>(terrain->WaterInRadius({at.x, at.z}, kDrinkRadius)) / dt;
  const bool submerged = terrain->WaterInRadius({at.x, at.z}, kDrownRadius) > 0;
  if (!submerged) {
    float light = static_cast<float>(1.0 / dt);
    std::vector<PlantTree::Item> near;
    update.tree->QueryRadius({at.x, at.z}, plant.GetRadius(), near);
    for (const auto& [where, other] : near) {
      if (other.id != plant.id && other.volume >= plant.volume) {
        light = 0;
        break;
      }
    }
    plant.energy = static_cast<float>(plant.energy - static_cast<double>(plant.volume * kUpkeep) * dt);
    const double drunk = plant.rootKind[0] == 1 ? (1.0 / dt + inflow) * dt : inflow * dt;
    plant.water = static_cast<float>(plant.water + drunk);
    if (const LeafKindInfo* leaf = LeafKindOf(plant.leafKind[0])) {
      const float g = Gaussian(temperature, 1.0f, leaf->optimumTemperature, leaf->width);
      plant.energy = static_cast<float>(plant.energy + static_cast<double>(g * (plant.volume * std::min(light, plant.water))) * dt);
    }
    if (CanRoot(plant, {at.x, at.z})) {
      const double grow =
          static_cast<double>(std::fmax(std::fmin(plant.GetSurplusEnergy(), plant.GetMaxVolume() - plant.volume), 0.0f)) * dt;
      plant.volume = static_cast<float>(plant.volume + grow);
      plant.energy = static_cast<float>(plant.energy - grow);
    }
    if (const float surplus = plant.GetSurplusEnergy(); surplus != 0) {
      plant.seedEnergy += surplus;
      plant.energy -= surplus;
      if (const SeedKindInfo* seed = SeedKindOf(plant.seedKind)) plant.seedCount = seed->seedsPerSeeding;
    }
    if (plant.seedCount > 0 && plant.WantsToSeed() && update.count < update.maxPlants) {
      std::vector<PlantTree::Item> mates;
      update.tree->QueryRadius({at.x, at.z}, kMateRadius, mates);
      std::erase_if(mates, [](const PlantTree::Item& item) { return !(item.second.GetSurplusEnergy() > 0); });
      if (!mates.empty()) {
        const SeedKindInfo* seed = SeedKindOf(plant.seedKind);
        const float spread = seed != nullptr ? seed->dispersalSpread : 0.0f;
        const float width = static_cast<float>(terrain->GetWorldWidth());
        for (int attempt = 0; attempt < plant.seedCount && update.count < update.maxPlants; ++attempt) {
          if (!RandomChance(kSeedingProbability)) continue;
          const Plant& mate = mates[static_cast<std::size_t>(RandomInt(0, static_cast<int>(mates.size()) - 1))].second;
          const float d = RandomFloat(0, spread) + plant.GetRadius();
          const float angle = static_cast<float>(platform::Rand()) * kFullTurn / 32767.0f;
          const float tx = std::clamp(at.x + d * std::cos(angle), 0.0f, width);
          const float tz = std::clamp(at.z + d * std::sin(angle), 0.0f, width);
          Plant child = Crossover(plant, mate);
          child.seedOrigin = plant.seedKind;
          NewPlant(update, child, {tx, terrain->GetHeight(tx, tz), tz});
          ++update.count;
        }
      }
      plant.seedCount = 0;
      plant.seedEnergy = 0;
    }
  }
  plant.age = static_cast<float>(plant.age + dt);
  if (submerged || plant.age >= kLifespan || plant.energy < 0) update.dead.push_back(plant.id);
}

void PlantSystem::GatherPlants(Update& update) {
  update.count = 0;
  update.living.clear();
  if (!terrain || regionManager == nullptr) return;
  const auto& types = regionManager->typeTable;
  const float regionWidth = static_cast<float>(terrain->GetRegionWidth());
  update.tree = std::make_shared<PlantTree>(
      static_cast<float>(update.rect[2] + 2) * regionWidth, kTreeMinSize,
      float2{static_cast<float>(update.rect[0] - 1) * regionWidth, static_cast<float>(update.rect[1] - 1) * regionWidth},
      kTreeCapacity);
  EntityQuery<Position, Plant> all(types.Bit<Position>() | types.Bit<Plant>(), update.window);
  regionManager->CollectView(all, 0, false);
  for (auto& entity : all) {
    const float3 at = entity.Get<Position>().position;
    update.tree->Insert(entity.Get<Plant>(), {at.x, at.z});
    ++update.count;
  }
  EntityQuery<Position, Plant> living(types.Bit<Position>() | types.Bit<Plant>(), update.updated);
  regionManager->CollectView(living, types.Bit<Model>() | types.Bit<Collision>(), false);
  for (auto& entity : living) {
    const Position& where = entity.Get<Position>();
    update.living.push_back({where.id, where.position, entity.Get<Plant>()});
  }
}

void PlantSystem::LivePlants(Update& update) {
  update.looks.clear();
  // Without time passing the intake rates have no value.
  if (!terrain || regionManager == nullptr || !(update.dt > 0) || !update.tree) return;
  terrain->AcquireRegions(update.window);
  struct Release {
    TerrainSystem& terrain;
    const RegionSet& window;
    ~Release() { terrain.ReleaseRegions(window); }
  } release{*terrain, update.window};
  // Top-up. Counting declined attempts ends it; updated regions without a
  // dry point would not, so barren passes are bounded.
  for (int barren = 0; update.count <= update.maxPlants && barren < kMaxBarrenPasses && !update.updated.empty();) {
    const int before = update.count;
    for (const auto& region : update.updated) {
      const auto& r = region->rectangle;
      const auto [x, z] = RandomPointInRect(IntRect{r.x, r.z, r.width, r.depth});
      const float y = terrain->GetHeight(x, z);
      if (y >= 0) {
        NewPlant(update, RandomPlant(), {x, y, z});
        ++update.count;
      }
    }
    barren = update.count == before ? barren + 1 : 0;
  }
  for (Living& living : update.living) StepPlant(update, living.plant, living.at);
  DebugLog(std::to_string(update.count));
  for (const Living& living : update.living) update.looks.emplace(living.id, LookOf(living.plant));
}

void PlantSystem::PutBackPlants(const Update& update) {
  if (update.living.empty() || regionManager == nullptr) return;
  std::unordered_map<uint32_t, const Plant*> stepped;
  stepped.reserve(update.living.size());
  for (const Living& living : update.living) stepped.emplace(living.id, &living.plant);
  const auto& types = regionManager->typeTable;
  EntityQuery<Position, Plant> living(types.Bit<Position>() | types.Bit<Plant>(), update.updated);
  regionManager->CollectView(living, types.Bit<Model>() | types.Bit<Collision>(), false);
  // A plant that went meanwhile is not brought back.
  for (auto& entity : living) {
    const auto found = stepped.find(entity.Get<Position>().id);
    if (found != stepped.end()) entity.Get<Plant>() = *found->second;
  }
}

void PlantSystem::UpdatePlants(Update& update) {
  if (!terrain || regionManager == nullptr || !(update.dt > 0)) return;
  GatherPlants(update);
  LivePlants(update);
  PutBackPlants(update);
  ShowPlants(update);
  // The deletions run with the deferred tasks, under the locks of each
  // entity's whole mask.
  for (uint32_t id : update.dead) QueueEntityRemoval(*regionManager, "Plant_RemovePlant", id);
}

}  // namespace world
