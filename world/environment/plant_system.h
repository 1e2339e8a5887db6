#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/math/vector.h"
#include "world/environment/quad_tree.h"
#include "world/plant.h"
#include "world/world_system.h"

namespace geometry {
class CMF;
}

namespace world {

class AtmosphereSystem;
class TerrainSystem;

using PlantTree = QuadTreeNode<Plant>;

// Plants of a world; registered as "PlantSystem", reports "Plant".
//
// A new world gets static trees and grass from Generate ("trees", "grass").
// With "geneticPlants" every due tick starts one update of the ticked
// regions on the thread "Plant_Update" unless the previous one still runs:
// plants drink, photosynthesise by the air temperature, grow, save energy
// for seeds, age and die, the population is topped up with random plants,
// and each plant is drawn as its seed or as a generated tree model per
// appearance. Event 11 and the destructor stop and join the thread.
class PlantSystem : public WorldSystem {
 public:
  // Plants per updated region before the top-up stops.
  static constexpr int kPlantsPerRegion = 100;
  // Chance of each pending seed, over a second, of being sown. At 0 no
  // plant reproduces by seed; the population lives on random plants of the
  // top-up.
  static constexpr float kSeedingProbability = 0.0f;
  // The volume of a seed (RandomPlant, Crossover).
  static constexpr float kSeedVolume = 0.1f;
  // The top-up gives up after this many passes over the regions, and at
  // least kMinFruitlessAttempts attempts, in a row bring no plant up.
  static constexpr int kMaxBarrenPasses = 16;
  static constexpr std::size_t kMinFruitlessAttempts = 256;

  // Appearance: expressed leaf kind, plant kind, seed kind, has seeds.
  using AppearanceKey = std::tuple<int32_t, int32_t, int32_t, bool>;

  // How a plant is shown: its Position scale and the model (asset id and
  // source) of its Model and Collision.
  struct Look {
    float scale = 1;
    int32_t asset = 0;
    int32_t source = 0;
  };
  // A copy of a plant of the updated regions that has a model and a body.
  struct Living {
    uint32_t id = 0;
    platform::math::float3 at{};
    Plant plant;
  };

  // What the plant updates did, counted since the system was made: plants
  // born and plants died, by cause.
  struct LifeCounts {
    uint64_t born = 0;
    uint64_t diedOfAge = 0;
    // Under water.
    uint64_t drowned = 0;
    // Out of energy for want of water: no light energy without it.
    uint64_t driedOut = 0;
    // Out of energy in the shade of a plant at least as large.
    uint64_t shaded = 0;
    // Out of energy otherwise: the air too cold or too warm for its leaves.
    uint64_t starved = 0;
    // Of all those died, the ones that died in their first update.
    uint64_t diedInFirstUpdate = 0;
    // Summed over the plants died.
    double ageAtDeath = 0;
    uint64_t updates = 0;
    double simulatedSeconds = 0;

    uint64_t Died() const { return diedOfAge + drowned + driedOut + shaded + starved; }
    LifeCounts& operator+=(const LifeCounts& other);
  };

  // One update's inputs and working state.
  struct Update {
    RegionSet window;
    RegionSet updated;
    // Lowest i, lowest j, count i, count j of the updated regions.
    std::array<int32_t, 4> rect{};
    int maxPlants = 0;
    double dt = 0;
    int count = 0;
    std::shared_ptr<PlantTree> tree;
    std::vector<uint32_t> dead;
    // Stepped on the plant thread, then put back with their looks.
    std::vector<Living> living;
    std::unordered_map<uint32_t, Look> looks;
    LifeCounts counts;
  };

  PlantSystem(std::string registrationName, World* world);
  // Stops and joins a running update.
  ~PlantSystem() override;

  std::string GetName() override { return "Plant"; }
  // May run more than once: a new world initialises its systems twice.
  void Initialize() override;
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;
  void Generate(std::function<void(float, std::string)> progress) override;
  void GenerateTrees();
  // A new world's asset set gets a "tree" model for the static trees unless
  // it has one.
  static void AddStaticTreeAsset();

  // The inputs of one update of the regions: their index rectangle and
  // the window around it; the working state empty.
  Update PrepareUpdate(RegionSet regions, int maxPlants, double elapsed) const;
  // Body of the "Plant_Update" thread.
  void RunUpdateThread(RegionSet regions, int maxPlants, double elapsed);
  uint32_t GetPlantThreadId() const;
  // Whether an update is running.
  bool IsUpdating() const;
  // Whether the new plants and removals of the last update still wait in
  // the deferred tasks. No update starts meanwhile: it would count plants
  // already dead and miss those already born.
  bool IsSettling() const;
  // Stops the running update, if any, and waits for it.
  void StopUpdateThread();

  // --- genetics ---
  static Plant RandomPlant();
  static Plant Crossover(const Plant& parent, const Plant& mate);

  // --- life cycle (on the plant thread, inside the update's tasks) ---
  // The whole update: GatherPlants, LivePlants, PutBackPlants, ShowPlants,
  // then the dead queued for removal.
  void UpdatePlants(Update& update);
  // Copies the window's plants into the quadtree (and the count) and those
  // of the updated regions with a model and a body into `living`. Reads
  // Plant and Position.
  void GatherPlants(Update& update);
  // The top-up, every living copy's step, the looks and the dead, on the
  // copies only; pins the window's terrain meanwhile.
  void LivePlants(Update& update);
  // Writes the stepped copies over the plants still there. Writes Plant.
  void PutBackPlants(const Update& update);
  // Gives the plants still there their looks (task "Plant_UpdateScale").
  void ShowPlants(const Update& update);
  // One plant's step; `at` is its position.
  void StepPlant(Update& update, Plant& plant, platform::math::float3 at);
  // New random plants for the updated regions, at the pace of maxPlants a
  // lifespan, while the count is within maxPlants.
  void TopUp(Update& update);
  // Queues the plant's creation, as a seed with its reserve of energy and
  // shown as such, unless the spot is wet, too shallow, inside a mature
  // crown, or no place for it to live (CanLive); true when queued.
  bool NewPlant(Update& update, const Plant& plant, platform::math::float3 at);
  bool CanRoot(const Plant& plant, platform::math::float2 at) const;
  // Whether the plant can live and grow out of its seed there: leaves
  // that gain more than the upkeep in that air, water for them (deep roots
  // always find some), and a kind and soil that let it grow past its seed
  // stage.
  bool CanLive(const Plant& plant, platform::math::float3 at) const;
  float SoilDepthAt(int i, int j) const;
  // Soil depth at a point between the grid's vertices.
  float SoilDepthUnder(platform::math::float2 at) const;
  void CreatePlantEntity(Plant plant, platform::math::float3 at, Look look);
  // Scale 1 for kinds that never grow.
  static float InitialScale(const Plant& plant);

  // --- appearance ---
  static AppearanceKey KeyOf(const Plant& plant);
  int32_t GetPlantModel(const Plant& plant);
  // The tree of the plant's appearance, named after its key.
  static std::shared_ptr<geometry::CMF> BuildPlantModel(const Plant& plant);
  static int32_t GetSeedAsset(int32_t seedKind);
  // A seed-stage plant shows its seed at scale 1, a grown one its tree
  // scaled by volume over maximum volume.
  Look LookOf(const Plant& plant);
  // The volume up to which a plant is still its seed: its seed kind's
  // threshold, and at least the volume it was born with.
  static float SeedStageVolume(const Plant& plant);
  // Still a seed: not grown past SeedStageVolume, or of a kind that never
  // grows.
  static bool IsSeed(const Plant& plant);
  void UpdateScales(const RegionSet& regions);

  const std::shared_ptr<TerrainSystem>& GetTerrain() const { return terrain; }
  const std::shared_ptr<AtmosphereSystem>& GetAtmosphere() const { return atmosphere; }
  bool IsGenetic() const { return geneticPlants; }
  LifeCounts GetLifeCounts() const;

 private:
  // Shared with the teardown listener, which outlives the system.
  struct UpdateThread {
    std::mutex mutex;
    uint32_t threadId = 0;
    // From the start of an update until its thread's function ends.
    bool busy = false;
    // From the end of an update's work until its deferred tasks have run.
    bool settling = false;
    // Time of the ticks that came while an update ran, for the next update
    // of the same regions.
    double pendingElapsed = 0;
    std::unordered_set<uint32_t> pendingRegions;
    void StopAndJoin();
    bool IsBusy();
  };

  std::shared_ptr<TerrainSystem> terrain;
  std::shared_ptr<AtmosphereSystem> atmosphere;
  std::shared_ptr<UpdateThread> thread = std::make_shared<UpdateThread>();
  std::mutex modelMutex;
  std::map<AppearanceKey, int32_t> modelCache;
  bool geneticPlants = false;
  mutable std::mutex countsMutex;
  LifeCounts lifeCounts;
  // Of the top-up's allowance, the part of a plant not yet used; only the
  // running update touches it.
  double topUpCarry = 0;
};

}  // namespace world
