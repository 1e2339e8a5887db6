#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "core/lock_set.h"
#include "platform/math/vector.h"
#include "world/environment/quad_tree.h"
#include "world/plant.h"
#include "world/world_system.h"

class WorkerThread;

namespace geometry {
class CMF;
}

namespace world {

class AtmosphereSystem;
class Collision;
struct Model;
struct Position;
class TerrainSystem;

using PlantTree = QuadTreeNode<Plant>;

// Plants of a world; registered as "PlantSystem", reports "Plant".
//
// A new world gets static trees and grass from Generate ("trees", "grass").
// With "geneticPlants" every due tick starts one update of the ticked
// regions on the thread "Plant_Update": plants drink, photosynthesise by
// the air temperature, grow, save energy for seeds, age and die, the
// population is topped up with random plants, and each plant is drawn as
// its seed or as a generated tree model per appearance.
//
// An update works on copies of the plants gathered on the frame that
// starts it and on the terrain as it stood then (the thread holds the
// terrain for reading until it ends); its results (stepped plants, their
// looks, new plants and dead ones) enter the world on the next due tick,
// which waits for the thread only if it is not done, and the new plants'
// entity ids are taken there. So the world a seed gives does not depend on
// how fast the thread runs. One thread serves the updates, one at a time;
// the trees' models are made beforehand, when the world has opened. Event
// 11 and the destructor stop and join the thread and drop the update under
// way.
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
  // A copy of a plant of the update's window.
  struct Living {
    uint32_t id = 0;
    platform::math::float3 at{};
    Plant plant;
    // In the updated regions with a model and a body: stepped, then put
    // back with its look.
    bool stepped = true;
    Look look;
  };
  // A plant admitted by the update, made when its results are applied.
  struct Birth {
    Plant plant;
    platform::math::float3 at{};
    Look look;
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

  // One update's inputs, working state and results.
  struct Update {
    RegionSet window;
    RegionSet updated;
    // Lowest i, lowest j, count i, count j of the updated regions.
    std::array<int32_t, 4> rect{};
    int maxPlants = 0;
    double dt = 0;
    int count = 0;
    std::shared_ptr<PlantTree> tree;
    // Every plant of the window as gathered: first those to be stepped (in
    // the updated regions with a model and a body) in the order the
    // regions' records were walked, then the others. The stepped ones are
    // stepped on the plant thread, then put back with their looks.
    std::vector<Living> living;
    // Indices into `living` in id order: the order of the snapshot, the
    // steps and the dead, whatever order the regions were walked in.
    std::vector<uint32_t> byId;
    // The stepped copies have been stepped and given their looks.
    bool lived = false;
    // In id order.
    std::vector<uint32_t> dead;
    // In the order admitted.
    std::vector<Birth> born;
    LifeCounts counts;
    // The thread was stopped or failed: nothing of it is applied.
    bool abandoned = false;
  };

  PlantSystem(std::string registrationName, World* world);
  // Stops and joins a running update; its results are dropped.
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
  // The read lock on the window's terrain that an update holds from its
  // start to its end.
  LockSet TerrainLocksOf(const Update& update) const;
  // One update's work on the "Plant_Update" thread: its life on its copies,
  // under the terrain locks taken for it when it was handed over.
  void RunUpdateThread(Update& update);
  // The id of the "Plant_Update" thread; 0 before the first update.
  uint32_t GetPlantThreadId() const;
  // Updates started so far.
  uint64_t GetUpdatesStarted() const;
  // Whether an update was started whose results have not been applied.
  bool IsUpdating() const;
  // Whether the update under way has ended its work: its results wait for
  // the next due tick.
  bool IsUpdateDone() const;
  // Waits for the update under way, if any, and applies its results now,
  // as the next due tick would.
  void FinishUpdate();
  // Stops the update under way, if any, and the thread, waits for it and
  // drops the update's results. A later due tick starts a new thread.
  void StopUpdateThread();

  // --- genetics ---
  static Plant RandomPlant();
  static Plant Crossover(const Plant& parent, const Plant& mate);

  // --- life cycle ---
  // The whole update at once on the calling thread: GatherPlants,
  // LivePlants, ApplyUpdate.
  void UpdatePlants(Update& update);
  // On the frame's side: copies the window's plants into `living` (task
  // "Plant_Update", reading Plant and Position).
  void GatherPlants(Update& update);
  // The copies' id order, the quadtree of them and the count.
  void MakeSnapshot(Update& update);
  // On the plant thread: the snapshot unless made, the top-up, every
  // stepped copy's step, the looks and the dead, on the copies only; pins
  // the window's terrain meanwhile.
  void LivePlants(Update& update);
  // On the frame's side: the stepped copies and their looks written over
  // the plants still there, the new plants made (their ids taken here, in
  // the order admitted) and the dead removed, and the counts added.
  void ApplyUpdate(Update& update);
  // Writes the stepped copies and their looks over the plants still there
  // (task "Plant_Update").
  void PutBackPlants(const Update& update);
  // Makes the new plants (task "Plant_NewPlant").
  void MakeBornPlants(const Update& update);
  // Removes the dead plants (task "Plant_RemovePlant").
  void RemoveDeadPlants(const Update& update);
  // One plant's step; `at` is its position.
  void StepPlant(Update& update, Plant& plant, platform::math::float3 at);
  // New random plants for the updated regions, at the pace of maxPlants a
  // lifespan, while the count is within maxPlants.
  void TopUp(Update& update);
  // Admits the plant, as a seed with its reserve of energy and shown as
  // such, to be made when the update is applied, unless the spot is wet,
  // too shallow, inside a mature crown, or no place for it to live
  // (CanLive); true when admitted.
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
  // Every appearance a plant of the known kinds can show as a tree, in the
  // order their models are made.
  static std::vector<AppearanceKey> TreeAppearances();
  // Makes and registers the models of TreeAppearances, in that order,
  // once (when the world has opened): the updates then find them made, and
  // their asset ids follow that order, not the pace of the threads.
  void MakeModels();
  // The model of the plant's appearance: made, unless it is, and
  // registered as a world asset; 0 when it cannot be made.
  int32_t GetPlantModel(const Plant& plant);
  // The tree of the plant's appearance, named after its key.
  static std::shared_ptr<geometry::CMF> BuildPlantModel(const Plant& plant);
  static int32_t GetSeedAsset(int32_t seedKind);
  // A seed-stage plant shows its seed at scale 1, a grown one its tree
  // scaled by volume over maximum volume.
  Look LookOf(const Plant& plant);
  // Gives a plant's components the look.
  static void Show(const Look& look, Position& at, Model& drawn, Collision& body);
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
  // The "Plant_Update" thread and the update under way. Shared with the
  // teardown listener, which outlives the system.
  struct UpdateThread {
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t threadId = 0;
    std::shared_ptr<WorkerThread> worker;
    // Started and not yet applied; the thread works on it while `working`.
    std::unique_ptr<Update> update;
    bool working = false;
    // The random seed of the update handed over.
    unsigned int seed = 1;
    bool stopping = false;
    // The thread waits for updates or works on one.
    bool serving = false;
    // The system, for the listeners, which outlive it; null once it goes.
    std::shared_mutex ownerMutex;
    PlantSystem* owner = nullptr;
    uint64_t started = 0;
    // Waits for the update under way, if any, to be done and hands it over.
    std::unique_ptr<Update> Finish();
    // Asks the thread to stop, waits for it to end and drops the update.
    void StopAndJoin();
  };

  // Ends the update under way (waiting for it) and applies its results.
  void FinishUnderLock();
  // Gathers the next update's plants, takes the window's terrain for the
  // thread and hands the update over; starts the thread when there is none.
  void StartUpdate(RegionSet regions, int maxPlants, double elapsed);
  // Body of the "Plant_Update" thread: each update handed over, until
  // stopped.
  void ServeUpdates();
  // Registers a new model of the plant's appearance; 0 when it cannot.
  int32_t RegisterPlantModel(const Plant& plant);

  std::shared_ptr<TerrainSystem> terrain;
  std::shared_ptr<AtmosphereSystem> atmosphere;
  std::shared_ptr<UpdateThread> thread = std::make_shared<UpdateThread>();
  // One due tick's finishing and starting at a time (pre-simulation's block
  // threads tick at once).
  std::mutex tickMutex;
  std::mutex modelMutex;
  std::map<AppearanceKey, int32_t> modelCache;
  bool modelsMade = false;
  // A model that could not be made was said: the rest fail for the same
  // reason (a full disk refuses them all), so they are not.
  std::atomic<bool> modelFailureSaid{false};
  bool geneticPlants = false;
  mutable std::mutex countsMutex;
  LifeCounts lifeCounts;
  // Of the top-up's allowance, the part of a plant not yet used; only the
  // running update touches it.
  double topUpCarry = 0;
};

}  // namespace world
