#include <algorithm>
#include <cmath>
#include <string>

#include "core/map.h"
#include "core/numeric.h"
#include "core/random.h"
#include "core/task_manager.h"
#include "platform/random.h"
#include "world/component_view.h"
#include "world/environment/atmosphere_system.h"
#include "world/environment/plant_system.h"
#include "world/model_component.h"
#include "world/region.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"

namespace world {

namespace {

using platform::math::float2;
using platform::math::float3;

constexpr float kTreeMinSize = 16.0f;
constexpr uint64_t kTreeCapacity = 100;
constexpr float kDrinkRadius = 4.0f;
constexpr float kDrownRadius = 1.0f;
constexpr float kMateRadius = 8.0f;
constexpr float kCrowdingSquare = 10.0f;
constexpr double kLifespan = 200.0;

// A plant's life runs on rates per second of simulated time, so that it
// lives the same life whatever the length of the updates it is stepped in.
//
// Light a lit plant uses, per unit of its volume (shaded: none).
constexpr double kLight = 1.0;
// Energy spent, per unit of volume.
constexpr double kUpkeep = 0.015;
// Water a deep root (root kind 1) finds wherever it stands, on top of the
// water around the plant.
constexpr double kDeepRootWater = 1.0;
// Energy kept back per unit of volume (Plant::GetSurplusEnergy).
constexpr double kReserve = 0.5;
// Each unit of volume grown costs a unit of energy and raises the reserve.
constexpr double kGrowthCost = 1.0 + kReserve;
// Of the energy above the reserve, the share a plant that may still grow
// puts into growing; the rest goes to its seeds.
constexpr double kGrowthShare = 0.75;

void CreatePlant(RegionManager& regions, Plant plant, float3 at, PlantSystem::Look look) {
  Position position(at, {0, 0, 0, 1}, {look.scale, look.scale, look.scale});
  Model drawn(look.asset, look.source);
  Collision body(look.asset, look.source, 1.0f, true);
  regions.CreateEntity(position, drawn, plant, body);
}

// The light the leaves of the plant make use of in this air, per unit of
// light; 0 for leaves of no known kind.
double LeafYield(const Plant& plant, float temperature) {
  const LeafKindInfo* leaf = LeafKindOf(plant.leafKind[0]);
  return leaf != nullptr ? Gaussian(temperature, 1.0f, leaf->optimumTemperature, leaf->width) : 0.0;
}

// Mean over [0, dt] of min(light, water) while the water rises from `water`
// at `intake` a second: a plant uses no more light than it has water for.
double MeanUsableLight(double light, double water, double intake, double dt) {
  if (water >= light) return light;
  if (intake <= 0) return std::max(water, 0.0);
  const double reached = (light - water) / intake;
  if (reached >= dt) return water + intake * dt * 0.5;
  return ((water + light) * 0.5 * reached + light * (dt - reached)) / dt;
}

// The volume up to which the plant may grow where it stands: its kind's
// maximum, and the volume at which its roots reach the bottom of the soil.
double GrowthLimit(const Plant& plant, float soil) {
  const double depthPerRadius = plant.rootKind[0] == 1 ? 0.5 : 0.25;
  const double radius = std::max(static_cast<double>(soil), 0.0) / depthPerRadius;
  return std::min(static_cast<double>(plant.GetMaxVolume()), radius * radius * radius / kSphereVolumeToCube);
}

// Lives `dt` seconds on `net` energy per unit of volume a second: energy
// above the reserve goes, a share to growth up to `limit` and the rest aside
// for seeds; short of the reserve, the gain first fills it; a loss comes out
// of the energy. Worked out in closed form, so one long update and many
// short ones come to the same. Returns the energy put aside for seeds.
double Live(Plant& plant, double net, double limit, double dt) {
  double energy = plant.energy;
  double volume = plant.volume;
  double seeds = 0;
  const auto grow = [&](double to) {
    // Growing by v leaves (1 - share) / share of its cost for the seeds.
    seeds += (1.0 - kGrowthShare) / kGrowthShare * kGrowthCost * (to - volume);
    volume = to;
  };
  // Energy above the reserve at the start (none after a step of this kind)
  // is spent at once, the same way.
  if (const double above = energy - kReserve * volume; above > 0) {
    const double grown = std::clamp(kGrowthShare * above / kGrowthCost, 0.0, std::max(limit - volume, 0.0));
    seeds += above - kGrowthCost * grown;
    volume += grown;
    energy = kReserve * volume;
  }
  double left = dt;
  if (net <= 0 || volume <= 0) {
    energy += net * volume * left;
  } else {
    const double gain = net * volume;
    if (energy < kReserve * volume) {
      const double filling = (kReserve * volume - energy) / gain;
      if (filling >= left) {
        energy += gain * left;
        left = 0;
      } else {
        energy = kReserve * volume;
        left -= filling;
      }
    }
    if (left > 0) {
      if (volume < limit) {
        // Growing with a fixed share of a gain that grows with the volume:
        // exponential up to the limit.
        const double rate = kGrowthShare * net / kGrowthCost;
        const double toLimit = std::log(limit / volume) / rate;
        if (toLimit >= left) {
          grow(volume * std::exp(rate * left));
          left = 0;
        } else {
          grow(limit);
          left -= toLimit;
        }
      }
      seeds += net * volume * left;
      energy = kReserve * volume;
    }
  }
  plant.volume = static_cast<float>(volume);
  plant.energy = static_cast<float>(energy);
  return seeds;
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

float PlantSystem::SoilDepthUnder(float2 at) const {
  return SampleBilinear(at.x, at.y, [this](int i, int j) { return SoilDepthAt(i, j); });
}

bool PlantSystem::CanRoot(const Plant& plant, float2 at) const { return SoilDepthUnder(at) > plant.GetRootDepth(); }

bool PlantSystem::CanLive(const Plant& plant, float3 at) const {
  // A kind that never grows would lie as its seed all its life.
  if (!(GrowthLimit(plant, SoilDepthUnder({at.x, at.z})) > SeedStageVolume(plant))) return false;
  const float temperature = atmosphere ? atmosphere->GetTemperature(at) : 0.0f;
  if (!(LeafYield(plant, temperature) * kLight > kUpkeep)) return false;
  return plant.rootKind[0] == 1 || terrain->WaterInRadius({at.x, at.z}, kDrinkRadius) > 0;
}

void PlantSystem::CreatePlantEntity(Plant plant, float3 at, Look look) {
  if (regionManager != nullptr) CreatePlant(*regionManager, plant, at, look);
}

bool PlantSystem::NewPlant(Update& update, const Plant& plant, float3 at) {
  if (terrain->GetVertex(static_cast<int>(at.x), static_cast<int>(at.z)).waterDepth != 0) return false;
  // Nor beside water near enough to drown it at its first step.
  if (terrain->WaterInRadius({at.x, at.z}, kDrownRadius) > 0) return false;
  if (!CanRoot(plant, {at.x, at.z})) return false;
  const bool crowded = update.tree->Any(
      CenteredRect{at.x, at.z, kCrowdingSquare, kCrowdingSquare}, [at](const PlantTree::Item& item) {
        const float dx = item.first.x - at.x, dz = item.first.y - at.z;
        const float crown = item.second.GetMaxRadius();
        return crown * crown >= dx * dx + dz * dz;
      });
  if (crowded) return false;
  // A seed does not come up where it could not live, or not grow out of
  // its seed: it would die there, or lie there as a seed all its life.
  if (!CanLive(plant, at)) return false;
  // It brings the reserve of its volume, to live on until its leaves gain.
  Plant seed = plant;
  seed.energy = std::max(seed.energy, static_cast<float>(kReserve * seed.volume));
  // Shown as it is from the start: a seed as its seed. Made, and given its
  // id, when the update's results are applied.
  update.born.push_back({seed, at, LookOf(seed)});
  update.tree->Insert(seed, {at.x, at.z});
  ++update.counts.born;
  return true;
}

void PlantSystem::StepPlant(Update& update, Plant& plant, float3 at) {
  const double dt = update.dt;
  const float temperature = atmosphere ? atmosphere->GetTemperature(at) : 0.0f;
  // The water found around the plant comes in at that much a second.
  const double found = terrain->WaterInRadius({at.x, at.z}, kDrinkRadius);
  const bool submerged = terrain->WaterInRadius({at.x, at.z}, kDrownRadius) > 0;
  const bool firstUpdate = plant.age == 0;
  bool shaded = false;
  bool dry = false;
  if (!submerged) {
    std::vector<PlantTree::Item> near;
    update.tree->QueryRadius({at.x, at.z}, plant.GetRadius(), near);
    for (const auto& [where, other] : near) {
      if (other.id != plant.id && other.volume >= plant.volume) {
        shaded = true;
        break;
      }
    }
    // Water is never used up: it only limits the light a plant can use.
    const double intake = found + (plant.rootKind[0] == 1 ? kDeepRootWater : 0.0);
    const double usable = MeanUsableLight(shaded ? 0.0 : kLight, plant.water, intake, dt);
    dry = !shaded && usable <= 0;
    plant.water = static_cast<float>(plant.water + intake * dt);
    const double net = LeafYield(plant, temperature) * usable - kUpkeep;
    const double limit = GrowthLimit(plant, SoilDepthUnder({at.x, at.z}));
    if (const double seeds = Live(plant, net, limit, dt); seeds > 0) {
      plant.seedEnergy = static_cast<float>(plant.seedEnergy + seeds);
      if (const SeedKindInfo* seed = SeedKindOf(plant.seedKind)) plant.seedCount = seed->seedsPerSeeding;
    }
    if (plant.seedCount > 0 && plant.WantsToSeed() && update.count < update.maxPlants) {
      int sown = 0;
      std::vector<PlantTree::Item> mates;
      update.tree->QueryRadius({at.x, at.z}, kMateRadius, mates);
      std::erase_if(mates, [](const PlantTree::Item& item) { return !(item.second.GetSurplusEnergy() > 0); });
      if (!mates.empty()) {
        const SeedKindInfo* seed = SeedKindOf(plant.seedKind);
        const float spread = seed != nullptr ? seed->dispersalSpread : 0.0f;
        const float width = static_cast<float>(terrain->GetWorldWidth());
        // Each seed's chance is for a second of pending seeds, so that the
        // seeds sown in a minute do not depend on the number of updates.
        const auto chance = static_cast<float>(1.0 - std::pow(1.0 - kSeedingProbability, dt));
        for (int attempt = 0; attempt < plant.seedCount && update.count < update.maxPlants; ++attempt) {
          if (!RandomChance(chance)) continue;
          ++sown;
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
      // Seeds not sown stay pending, and the plant shows them until they
      // are: dropping them unsown would flip its look at every update.
      plant.seedCount -= sown;
      plant.seedEnergy = 0;
    }
  }
  plant.age = static_cast<float>(plant.age + dt);
  if (submerged || plant.age >= kLifespan || plant.energy < 0) {
    update.dead.push_back(plant.id);
    LifeCounts& counts = update.counts;
    if (submerged) {
      ++counts.drowned;
    } else if (plant.age >= kLifespan) {
      ++counts.diedOfAge;
    } else if (shaded) {
      ++counts.shaded;
    } else if (dry) {
      ++counts.driedOut;
    } else {
      ++counts.starved;
    }
    if (firstUpdate) ++counts.diedInFirstUpdate;
    counts.ageAtDeath += plant.age;
  }
}

void PlantSystem::TopUp(Update& update) {
  // New plants come up at the pace that keeps the limit filled when plants
  // live out their lifespan, whatever the length of the update: topping up
  // at once would make each gap's plants come up, and die, together.
  const double allowance = update.maxPlants * update.dt / kLifespan + topUpCarry;
  const int quota = static_cast<int>(std::min(std::floor(allowance), static_cast<double>(update.maxPlants) + 1));
  int admitted = 0;
  // In an order of their own each update, so that no region comes first
  // when the quota runs out within a pass; shuffled from grid order (the
  // set's), so that the same draws give the same order in every run.
  std::vector<std::shared_ptr<Region>> order(update.updated.begin(), update.updated.end());
  // Most random genomes find no place to live: the top-up gives up only
  // after many attempts in a row bring none up (all under the sea, or
  // crowded).
  const std::size_t giveUp = std::max<std::size_t>(kMaxBarrenPasses * order.size(), kMinFruitlessAttempts);
  std::size_t fruitless = 0;
  while (admitted < quota && update.count <= update.maxPlants && fruitless < giveUp && !order.empty()) {
    for (std::size_t k = order.size() - 1; k > 0; --k) {
      std::swap(order[k], order[static_cast<std::size_t>(RandomInt(0, static_cast<int>(k)))]);
    }
    for (const auto& region : order) {
      if (admitted >= quota || update.count > update.maxPlants || fruitless >= giveUp) break;
      const auto& r = region->rectangle;
      const auto [x, z] = RandomPointInRect(IntRect{r.x, r.z, r.width, r.depth});
      const float y = terrain->GetHeight(x, z);
      if (y >= 0 && NewPlant(update, RandomPlant(), {x, y, z})) {
        ++admitted;
        ++update.count;
        fruitless = 0;
      } else {
        ++fruitless;
      }
    }
  }
  // What is left of the allowance, up to one plant, carries over.
  topUpCarry = std::clamp(allowance - admitted, 0.0, 1.0);
}

void PlantSystem::MakeSnapshot(Update& update) {
  // In id order, whatever order the regions were walked in, so that the
  // same plants give the same update.
  update.byId.resize(update.living.size());
  for (uint32_t k = 0; k < update.byId.size(); ++k) update.byId[k] = k;
  std::sort(update.byId.begin(), update.byId.end(),
            [&living = update.living](uint32_t a, uint32_t b) { return living[a].id < living[b].id; });
  const float regionWidth = static_cast<float>(terrain->GetRegionWidth());
  update.tree = std::make_shared<PlantTree>(
      static_cast<float>(update.rect[2] + 2) * regionWidth, kTreeMinSize,
      float2{static_cast<float>(update.rect[0] - 1) * regionWidth, static_cast<float>(update.rect[1] - 1) * regionWidth},
      kTreeCapacity);
  for (uint32_t k : update.byId) update.tree->Insert(update.living[k].plant, {update.living[k].at.x, update.living[k].at.z});
  update.count = static_cast<int>(update.living.size());
}

void PlantSystem::LivePlants(Update& update) {
  update.lived = false;
  // Without time passing the intake rates have no value.
  if (!terrain || regionManager == nullptr || !(update.dt > 0)) return;
  if (!update.tree) MakeSnapshot(update);
  terrain->AcquireRegions(update.window);
  struct Release {
    TerrainSystem& terrain;
    const RegionSet& window;
    ~Release() { terrain.ReleaseRegions(window); }
  } release{*terrain, update.window};
  TopUp(update);
  // A world that closes drops the update: it need not be finished.
  const auto self = TaskManager::Instance().CurrentThread();
  std::size_t done = 0;
  const auto stopped = [&] {
    if (++done % 256 != 0 || !self || !self->IsStopRequested()) return false;
    update.abandoned = true;
    return true;
  };
  for (uint32_t k : update.byId) {
    Living& living = update.living[k];
    if (!living.stepped) continue;
    if (stopped()) return;
    StepPlant(update, living.plant, living.at);
  }
  for (uint32_t k : update.byId) {
    Living& living = update.living[k];
    if (!living.stepped) continue;
    if (stopped()) return;
    living.look = LookOf(living.plant);
  }
  update.lived = true;
  update.counts.updates = 1;
  update.counts.simulatedSeconds = update.dt;
}

PlantSystem::LifeCounts& PlantSystem::LifeCounts::operator+=(const LifeCounts& other) {
  born += other.born;
  diedOfAge += other.diedOfAge;
  drowned += other.drowned;
  driedOut += other.driedOut;
  shaded += other.shaded;
  starved += other.starved;
  diedInFirstUpdate += other.diedInFirstUpdate;
  ageAtDeath += other.ageAtDeath;
  updates += other.updates;
  simulatedSeconds += other.simulatedSeconds;
  return *this;
}

PlantSystem::LifeCounts PlantSystem::GetLifeCounts() const {
  std::lock_guard lock(countsMutex);
  return lifeCounts;
}

}  // namespace world
