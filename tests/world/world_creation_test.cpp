/*
 * Creates, saves and reopens worlds in a scratch folder and checks what reaches the disk and the
 * event bus. Create generates the world and leaves it marked unfinished; destroying the World runs
 * the first save, and only its commit makes the world complete, so many tests put the World in an
 * inner scope and look at the folder after it. Probe systems count the calls they get, and the
 * fixture turns events into text lines whose order can be compared. File fault hooks and simulated
 * crashes are armed between Create and the destructor when just the save is to fail. Events raised
 * off the main thread wait in MainThreadQueue until RunPending.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/durable_file.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/main_thread_queue.h"
#include "core/task_manager.h"
#include "platform/gfx/null_device.h"
#include "platform/random.h"
#include "render/render_system.h"
#include "tests/world/store_test_support.h"
#include "tests/world/world_test_support.h"
#include "world/movement.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"
#include "world/world_loading.h"

namespace {

using world_test::WorldTest;

// A world system that records what creation does with it.
class ProbeSystem : public world::WorldSystem {
 public:
  using WorldSystem::WorldSystem;

  void UpdateRegions(const double& , const world::RegionSet&) override {}
  void Generate(std::function<void(float, std::string)> progress) override {
    ++generated;
    // The draw is the first thing generation does here, so it shows where the random sequence
    // stood when the generator was called.
    firstDraw = platform::Rand();
    progress(0.25f, "ignored");
  }
  // Pre-simulation calls this from several threads, so the lock covers the counter and all three
  // sets.
  void Tick(const double& elapsed, world::RegionSet regions) override {
    std::lock_guard lock(mutex);
    ++ticks;
    threads.insert(TaskManager::Instance().CurrentThread()->GetName());
    elapsedSeen.insert(elapsed);
    regionCounts.insert(regions.size());
  }

  // The two generation fields are written without the lock and read by the tests after Create has
  // returned. The -1 stands until Generate runs.
  int generated = 0;
  int firstDraw = -1;
  std::mutex mutex;
  int ticks = 0;
  // Sets keep distinct values only: a single element after thousands of ticks proves that each
  // tick had the same value.
  std::set<std::string> threads;
  std::set<double> elapsedSeen;
  std::set<std::size_t> regionCounts;
};

class WorldCreationTest : public WorldTest {
 protected:
  // Listening starts before a test builds its world, so the first loading event is caught too.
  WorldCreationTest() { Listen(); }

  // Records the events of the current world generation from now on.
  void Listen() {
    // Listeners are bound to the generation current at this moment. Destroying a world moves the
    // generation on, so a test that wants the events of a second world has to call this again.
    const std::int32_t key = EventBus::worldGeneration.load();
    EventBus::AddListener<std::string>(
        event_id::OpenMenu, [this](std::string menu) { Record("16 " + menu); }, key, false);
    EventBus::AddListener<const char*, std::vector<std::string>>(
        event_id::CallScript,
        [this](const char* function, std::vector<std::string> texts) {
          // A script call becomes one line with its texts joined by spaces, such as "21
          // LoadingProgress Loading 0". The last word is therefore the progress value, which the
          // loading bar test relies on.
          std::string line = std::string("21 ") + function;
          for (const auto& text : texts) line += " " + text;
          Record(line);
        },
        key, false);
    EventBus::AddListener<>(event_id::WorldLoaded, [this] { Record("10"); }, key, false);
    EventBus::AddListener<float, float>(
        event_id::PlayerPosition,
        [this](float x, float z) { Record("33 " + std::to_string(int(x)) + " " + std::to_string(int(z))); }, key,
        false);
  }

  // The world's own configuration, so that systems built before Create
  // already read theirs.
  void WriteConfig(const std::string& worldJson, const std::map<std::string, std::string>& systems = {}) {
    // The folder name must match the "Valley" that the tests pass to World. A system left out of
    // the map gets no file, which is how a test makes a disabled one.
    const auto config = saves / "Valley" / "Config";
    std::filesystem::create_directories(config / "System");
    world_test::WriteBytes(config / "world.json", worldJson);
    for (const auto& [name, json] : systems) world_test::WriteBytes(config / "System" / (name + ".json"), json);
  }

  void Record(const std::string& line) {
    // Listeners can run on a thread other than the one reading the lines, so both sides take this
    // lock.
    std::lock_guard lock(eventsMutex);
    events.push_back(line);
  }
  std::vector<std::string> Events() {
    std::lock_guard lock(eventsMutex);
    // Returns a copy, so callers can walk the lines without holding the lock while more are
    // recorded.
    return events;
  }
  std::vector<std::string> EventsStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& line : Events()) {
      // rfind with start 0 can match only at the beginning, which makes this a prefix test.
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }

  const std::filesystem::path saves = scratch.path / "Saves";
  const std::filesystem::path templateFolder = scratch.path / "Template";
  std::mutex eventsMutex;
  std::vector<std::string> events;
};

constexpr const char* kEnabled = R"({"enabled":true,"updatePeriod":1})";

// The loading bar of a new world's generation only moves forward, below
// the share of its first save.
TEST_F(WorldCreationTest, WithoutPreSimulationOnlyEnabledSystemsGenerateAndTheBarOnlyRises) {
  WriteConfig(R"({"width":128,"regionWidth":64,"preSimulation":false})", {{"ProbeOn", kEnabled}});
  {
    World world(saves, "Valley", templateFolder);
    auto enabled = std::make_shared<ProbeSystem>("ProbeOn", &world);
    auto disabled = std::make_shared<ProbeSystem>("ProbeOff", &world);  // no configuration: disabled
    world.AddWorldSystem("ProbeOn", enabled);
    world.AddWorldSystem("ProbeOff", disabled);

    world.Create(294, {{"ignored", JsonParser("1")}});

    EXPECT_EQ(enabled->generated, 1);
    EXPECT_EQ(disabled->generated, 0);
    const std::vector<std::string> seen = Events();
    // This has to be an ASSERT: calling front() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "16 loading");
    EXPECT_EQ(EventsStartingWith("21 LoadingProgress World Simulation"), std::vector<std::string>{});
    EXPECT_FALSE(EventsStartingWith("21 LoadingProgress Generating Terrain").empty());
  }
  // The save's own reports reach the next world generation's listeners.
  const std::vector<std::string> reports = EventsStartingWith("21 LoadingProgress");
  ASSERT_FALSE(reports.empty());
  double before = 0;
  for (const std::string& report : reports) {
    // The fraction is whatever follows the last space: "21 LoadingProgress World Simulation
    // 0.675000" gives 0.675.
    const double fraction = std::stod(report.substr(report.rfind(' ') + 1));
    EXPECT_GE(fraction, before) << report;
    EXPECT_LT(fraction, 0.75) << report;
    // Keeps the highest value so far, since a failed EXPECT does not end the loop. After 0.5 and
    // 0.3, a following 0.4 is still measured against 0.5.
    before = std::max(before, fraction);
  }
}

// A new world is unfinished from the start of its creation until its first
// save has committed; one whose generation was never whole stays so.
TEST_F(WorldCreationTest, ANewWorldIsCompleteOnlyOnceItsFirstSaveCommits) {
  WriteConfig(R"({"width":128,"regionWidth":64,"preSimulation":false})", {{"ProbeOn", kEnabled}});
  const std::filesystem::path folder = saves / "Valley";
  {
    World world(saves, "Valley", templateFolder);
    world.AddWorldSystem("ProbeOn", std::make_shared<ProbeSystem>("ProbeOn", &world));
    world.Create(5, {});
    // A crash now (or during the save below) leaves it unfinished.
    EXPECT_EQ(world::CheckSavedWorld(folder).state, world::SavedWorldState::kUnfinished);
    // The check names the marker file as its reason, not merely the world folder.
    EXPECT_EQ(world::CheckSavedWorld(folder).file, folder / world::kUnfinishedWorldFile);
  }
  // The closing brace above ran the destructor and with it the first save, which is what turned
  // the state from unfinished to complete.
  EXPECT_EQ(world::CheckSavedWorld(folder).state, world::SavedWorldState::kComplete);

  // Generation stopped part-way (a cancelled New World): saved, still unfinished.
  std::filesystem::create_directories(saves / "Stopped" / "Config");
  std::filesystem::copy_file(folder / "Config" / "world.json", saves / "Stopped" / "Config" / "world.json");
  std::atomic<bool> done{false};
  const uint32_t thread = TaskManager::Instance().CreateThread("Stopped_Generation", [&] {
    // The thread asks itself to stop before Create begins, so the stop is already pending when
    // generation starts and the result does not depend on timing.
    TaskManager::Instance().CurrentThread()->RequestStop();
    {
      // The inner scope makes the destructor, and so the save, finish on this thread before done
      // is set.
      World world(saves, "Stopped", templateFolder);
      world.Create(5, {});
    }
    done = true;
  });
  TaskManager::Instance().FindThread(thread)->Join();
  // Join returns even if the body ended early; the flag proves that both Create and the save were
  // passed.
  ASSERT_TRUE(done);
  EXPECT_EQ(world::CheckSavedWorld(saves / "Stopped").state, world::SavedWorldState::kUnfinished);
  // The two checks answer different questions: the entity table was written, so this is a saved
  // world, yet its marker remains and keeps it unfinished.
  EXPECT_TRUE(world::IsSavedWorld(saves / "Stopped"));
  // The worker's loading events still sit in the queue, which outlives this test. They are run
  // now, while the fixture that its listeners point to still exists.
  MainThreadQueue::Instance().RunPending();
}

// The first save's files are synced once, at its end; a world whose one
// sync failed may hold files that never reached the disk, so it stays
// unfinished.
TEST_F(WorldCreationTest, ANewWorldWhoseFirstSaveCannotBeSyncedStaysUnfinished) {
  WriteConfig(R"({"width":128,"regionWidth":64,"preSimulation":false})", {{"ProbeOn", kEnabled}});
  // The hook compares paths as text, so the folder is brought to the same absolute, normalized
  // form first.
  const std::filesystem::path folder = std::filesystem::absolute(saves / "Valley").lexically_normal();
  {
    World world(saves, "Valley", templateFolder);
    world.AddWorldSystem("ProbeOn", std::make_shared<ProbeSystem>("ProbeOn", &world));
    world.Create(5, {});
    // Armed after Create so that only the save in the destructor meets it. It refuses just one
    // operation, the sync of the world folder itself; writes and renames go through, so the files
    // may all look right while the world must still count as unfinished.
    SetFileFaultHook([folder](FileOperation operation, const std::filesystem::path& path) {
      FileFault fault;
      fault.fail = operation == FileOperation::kSync && path.lexically_normal() == folder;
      return fault;
    });
  }
  // The hook stays in force until replaced, so it is cleared once the destructor has run.
  SetFileFaultHook(nullptr);
  EXPECT_EQ(world::CheckSavedWorld(folder).state, world::SavedWorldState::kUnfinished);
  MainThreadQueue::Instance().RunPending();
}

// From the moment a new world's folder exists it is marked unfinished: a
// kill at any file step of its creation leaves a folder the next start
// removes, never one that Load World would list as damaged.
TEST_F(WorldCreationTest, ANewWorldsFolderIsMarkedUnfinishedAtEveryFileStepOfItsCreation) {
  std::filesystem::create_directories(templateFolder);
  world_test::WriteBytes(templateFolder / "world.json", R"({"width":128,"regionWidth":64,"preSimulation":false})");
  const std::filesystem::path folder = saves / "Fresh";
  std::vector<std::string> unmarked;
  // This hook only watches: it returns an empty fault, so the operation goes ahead, and notes each
  // path touched while the folder exists without its marker.
  SetFileFaultHook([&](FileOperation, const std::filesystem::path& path) {
    // The marker's own steps (its temporary file, its rename) come before it.
    const bool marking = path.filename().string().rfind(world::kUnfinishedWorldFile, 0) == 0;
    if (!marking && std::filesystem::exists(folder) && !std::filesystem::exists(folder / world::kUnfinishedWorldFile))
      unmarked.push_back(path.string());
    return FileFault{};
  });
  {
    World world(saves, "Fresh", templateFolder);
    world.Create(5, {});
    // Taken off before the destructor runs, because the first save is meant to end the unfinished
    // state and its later steps would then be reported wrongly.
    SetFileFaultHook(nullptr);
  }
  MainThreadQueue::Instance().RunPending();
  EXPECT_EQ(unmarked, std::vector<std::string>{});
  EXPECT_EQ(world::CheckSavedWorld(folder).state, world::SavedWorldState::kComplete);
}

// Each region's walkers by position, as a reopened world holds them.
std::map<uint32_t, std::multiset<float>> WalkersByRegion(const std::filesystem::path& worldFolder) {
  std::map<uint32_t, std::multiset<float>> walkers;
  // Width 128 and region width 64 must match the world.json the tests write, or positions would be
  // looked for in the wrong grid.
  RegionManager manager(worldFolder / "Component", 128, 64, 10);
  for (const auto& row : manager.grid) {
    for (const auto& region : row) {
      world::AllRegionCaches all;
      // The filter accepts every mask, so entities of all component combinations are collected.
      region->CollectAllCaches(all, [](uint64_t) { return true; });
      // The lookup creates an entry even for a region with no entities, so the size of the map is
      // the number of regions and an empty one can be told apart.
      auto& found = walkers[region->id];
      for (const auto& [mask, caches] : all.Entries())
        if (const auto& positions = std::get<0>(caches))
          for (const world::Position& p : positions->records) found.insert(p.position.x * 1000 + p.position.z);
    }
  }
  return walkers;
}

// A new world's first save stopped at any one file operation (as a killed
// game stops it) leaves a world that is named unfinished or damaged, never
// one that opens with regions missing.
TEST_F(WorldCreationTest, AFirstSaveStoppedAtAnyFileStepNeverLeavesAWorldThatOpensWithoutAWord) {
  const std::filesystem::path folder = saves / "Valley";
  const auto createAndSave = [&](int crashAt) {
    // Each run starts from nothing; files left by the run before could hide what this save failed
    // to write.
    std::filesystem::remove_all(saves);
    WriteConfig(R"({"width":128,"regionWidth":64,"preSimulation":false})", {{"ProbeOn", kEnabled}});
    // Declared outside the World's scope so that it is still in force during the save in the
    // destructor.
    std::unique_ptr<store_test::CrashAfter> crash;
    {
      World world(saves, "Valley", templateFolder);
      world.AddWorldSystem("ProbeOn", std::make_shared<ProbeSystem>("ProbeOn", &world));
      world.Create(5, {});
      // Walkers in every region, two in one of them.
      for (const auto& [x, z] : {std::pair{10.0f, 10.0f}, {20.0f, 30.0f}, {100.0f, 10.0f}, {10.0f, 100.0f},
                                 {100.0f, 100.0f}}) {
        world::Position at({x, 0, z}, {0, 0, 0, 1}, {1, 1, 1});
        world::Movement movement({1, 0, 0}, {0, 0, 0});
        EXPECT_NE(world.GetRegionManager()->CreateEntity(at, movement), 0u);
      }
      // Armed last, so that creation runs undisturbed and the steps are counted within the save.
      // With crashAt 0 nothing is armed and the save runs to its end.
      if (crashAt > 0) crash = std::make_unique<store_test::CrashAfter>(crashAt);
    }
    MainThreadQueue::Instance().RunPending();
    // False means the save finished before reaching the chosen step, which tells the loop below
    // that it has covered them all.
    return crash && crash->fired;
  };

  // An undisturbed run gives the picture that the later runs are compared with.
  ASSERT_FALSE(createAndSave(0));
  ASSERT_EQ(world::CheckSavedWorld(folder).state, world::SavedWorldState::kComplete);
  const auto whole = WalkersByRegion(folder);
  // 128 / 64 = 2 regions per side, so 2 x 2 = 4.
  ASSERT_EQ(whole.size(), 4u);
  for (const auto& [region, walkers] : whole) ASSERT_FALSE(walkers.empty()) << "region " << region;

  int stopped = 0;
  for (int step = 1;; ++step) {
    const bool fired = createAndSave(step);
    const world::SavedWorldCheck check = world::CheckSavedWorld(folder);
    // A stop late in the save may come after the commit. Such a world is allowed to count as
    // complete, but then it must hold exactly the walkers of the undisturbed run.
    if (check.state == world::SavedWorldState::kComplete) {
      EXPECT_EQ(WalkersByRegion(folder), whole) << "opens without a word but not whole, stopped at step " << step;
    } else {
      EXPECT_FALSE(world::DescribeSavedWorld("Valley", check).empty());
      ++stopped;
    }
    // Checked after the comparison, so the first run that is not stopped is verified as well.
    if (!fired) break;
    // Bounds the loop in case the crash keeps firing at every step.
    ASSERT_LT(step, 2000) << "the save never completed";
  }
  // Without at least one stop that left an incomplete world, the loop would have proved nothing
  // about such worlds.
  EXPECT_GT(stopped, 0);
}

// A saved world whose region lost a store file that its entities need
// opens without those entities and says which region lost what, naming the
// file; the file put back, the entities are there again.
TEST_F(WorldCreationTest, ASavedWorldMissingARegionStoreOpensWithoutItsEntitiesAndSaysSo) {
  WriteConfig(R"({"width":128,"regionWidth":64,"preSimulation":false})", {{"ProbeOn", kEnabled}});
  const std::filesystem::path folder = saves / "Valley";
  uint32_t walker = 0, other = 0;
  {
    World world(saves, "Valley", templateFolder);
    world.AddWorldSystem("ProbeOn", std::make_shared<ProbeSystem>("ProbeOn", &world));
    world.Create(5, {});
    // x 100 lies in the second column and z 10 in the first row of 64-wide regions, hence the
    // folder "1,0" below.
    world::Position at({100.0f, 0, 10.0f}, {0, 0, 0, 1}, {1, 1, 1});
    world::Movement movement({1, 0, 0}, {0, 0, 0});
    walker = world.GetRegionManager()->CreateEntity(at, movement);
    // This one lies in region 0,0 and serves as the control: losing a file of region 1,0 must not
    // affect it.
    world::Position elsewhere({10.0f, 0, 10.0f}, {0, 0, 0, 1}, {1, 1, 1});
    world::Movement still({0, 0, 0}, {0, 0, 0});
    other = world.GetRegionManager()->CreateEntity(elsewhere, still);
    ASSERT_NE(walker, 0u);
    ASSERT_NE(other, 0u);
  }
  MainThreadQueue::Instance().RunPending();
  ASSERT_EQ(world::CheckSavedWorld(folder).state, world::SavedWorldState::kComplete);
  const std::filesystem::path region = folder / "Component" / "1,0";
  // The walker needs both stores, so losing either file of either store costs the same single
  // entity. The expected mask 3 is 1 | 2, the numbers in the file names.
  for (const char* file : {"1.index", "1.dat", "2.index", "2.dat"}) {
    SCOPED_TRACE(file);
    const std::filesystem::path kept = scratch.path / "kept";
    // The kept copy from the previous round is still there, so overwriting has to be allowed.
    std::filesystem::copy_file(region / file, kept, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(region / file);
    // The folder check does not notice a missing region store; the loss comes to light only when
    // the regions are opened.
    EXPECT_EQ(world::CheckSavedWorld(folder).state, world::SavedWorldState::kComplete);
    {
      // The scope closes this manager before the file is put back, so the next one reads the disk
      // afresh.
      RegionManager opened(folder / "Component", 128, 64, 10);
      const std::vector<world::LostEntities>& lost = opened.GetLostEntities();
      ASSERT_EQ(lost.size(), 1u);
      EXPECT_EQ(lost[0].i, 1u);
      EXPECT_EQ(lost[0].j, 0u);
      EXPECT_EQ(lost[0].mask, 3u);
      EXPECT_EQ(lost[0].count, 1u);
      EXPECT_EQ(lost[0].store, region / file);
      EXPECT_TRUE(lost[0].storeMissing);
      EXPECT_EQ(world::DescribeLostEntities(lost), "region 1,0 lost an item (" + std::string(file) + " is missing)");
      EXPECT_TRUE(opened.GetEntityRegionIds(walker).empty());
      EXPECT_FALSE(opened.GetEntityRegionIds(other).empty());
    }
    // Without the overwrite option copy_file fails if the target exists, so this also shows that
    // opening and closing the damaged world made no new file in its place.
    std::filesystem::copy_file(kept, region / file);
    RegionManager again(folder / "Component", 128, 64, 10);
    EXPECT_TRUE(again.GetLostEntities().empty());
    // The walker is back in the region at i 1, j 0. Opening the world without it must therefore
    // not have erased its record from the disk.
    EXPECT_EQ(again.GetEntityRegionIds(walker), (std::unordered_set<uint32_t>{again.grid[1][0]->id}));
  }
}

TEST_F(WorldCreationTest, GeneratorsDrawFromTheSeededSequence) {
  // Covers zero, a negative seed and the largest 32-bit value. The name is built from the seed, so
  // each round has a folder of its own.
  for (const std::int32_t seed : {0, 294, -23, 2147483647}) {
    SCOPED_TRACE(seed);
    const std::string name = "Seed" + std::to_string(seed);
    const auto config = saves / name / "Config";
    std::filesystem::create_directories(config / "System");
    world_test::WriteBytes(config / "world.json", R"({"width":64,"regionWidth":64})");
    world_test::WriteBytes(config / "System" / "ProbeOn.json", kEnabled);
    World world(saves, name, templateFolder);
    auto probe = std::make_shared<ProbeSystem>("ProbeOn", &world);
    world.AddWorldSystem("ProbeOn", probe);
    world.Create(seed, {});

    // The same conversion to unsigned for both sides of the comparison: -23 becomes 4294967273.
    platform::Srand(static_cast<unsigned int>(seed));
    // The values match only if nothing drew a number between the seeding in Create and the
    // generator's first draw.
    EXPECT_EQ(probe->firstDraw, platform::Rand());
  }
}

TEST_F(WorldCreationTest, PreSimulationTicksOnlyThePlantAndDeferredTaskSystemsAndReportsEachStep) {
  // All three systems are enabled alike, so the bystander's zero ticks can come only from
  // pre-simulation choosing by name.
  WriteConfig(R"({"width":256,"regionWidth":64,"preSimulation":true})",
              {{"PlantSystem", kEnabled}, {"DeferredTaskSystem", kEnabled}, {"Bystander", kEnabled}});
  World world(saves, "Valley", templateFolder);
  // Registered first, these take the names that pre-simulation looks up.
  auto plant = std::make_shared<ProbeSystem>("PlantSystem", &world);
  auto deferred = std::make_shared<ProbeSystem>("DeferredTaskSystem", &world);
  auto bystander = std::make_shared<ProbeSystem>("Bystander", &world);
  world.AddWorldSystem("PlantSystem", plant);
  world.AddWorldSystem("DeferredTaskSystem", deferred);
  world.AddWorldSystem("Bystander", bystander);

  world.Create(1, {});

  // 4 x 4 regions: 16 one-region blocks per step, 3600 steps of 1/60 s.
  for (ProbeSystem* system : {plant.get(), deferred.get()}) {
    // 3600 steps times 16 regions make 57600 ticks for each of the two systems.
    EXPECT_EQ(system->ticks, 3600 * 16);
    EXPECT_EQ(system->threads,
              (std::set<std::string>{"GlobalTick_(0,0)", "GlobalTick_(0,2)", "GlobalTick_(2,0)", "GlobalTick_(2,2)"}));
    // Compared exactly: every tick must have received the very same double, not one that drifts or
    // is measured.
    EXPECT_EQ(system->elapsedSeen, std::set<double>{1.0 / 60.0});
    EXPECT_EQ(system->regionCounts, std::set<std::size_t>{1});
  }
  EXPECT_EQ(bystander->ticks, 0);

  const auto simulation = EventsStartingWith("21 LoadingProgress World Simulation");
  // Pre-simulation fills the bar from 0.6 to just below 0.75, where the save goes on.
  ASSERT_EQ(simulation.size(), 3601u);
  EXPECT_EQ(simulation[0], "21 LoadingProgress World Simulation 0.6");
  EXPECT_EQ(simulation[1], "21 LoadingProgress World Simulation 0.600000");
  // Entry 1801 belongs to step 1800, counted from 0: 0.6 + 0.15 * 1800 / 3600 = 0.675. The last is
  // step 3599, which gives 0.749958 and so stays below 0.75.
  EXPECT_EQ(simulation[1801], "21 LoadingProgress World Simulation 0.675000");
  EXPECT_EQ(simulation[3600], "21 LoadingProgress World Simulation 0.749958");
  // The world is still alive here, so no report of the save can have followed yet.
  EXPECT_EQ(Events().back(), simulation[3600]);
}

TEST_F(WorldCreationTest, OnAWorkerThreadTheLoadingScreenEventsWaitForTheMainThread) {
  WriteConfig(R"({"width":128,"regionWidth":64})");
  World world(saves, "Valley", templateFolder);
  std::atomic<bool> mainThreadRaised{false};
  // The flag turns true as soon as a menu event arrives on a thread other than the main one, and a
  // later event on the main thread cannot reset it.
  EventBus::AddListener<std::string>(
      event_id::OpenMenu, [&](std::string) { mainThreadRaised = mainThreadRaised || !IsMainThread(); },
      EventBus::worldGeneration.load(), false);

  world_test::RunWithin(std::chrono::seconds(30), "World::Create", [&] { world.Create(7, {}); });
  // Create has already returned, yet no listener has been called: the events are waiting in the
  // queue.
  EXPECT_TRUE(Events().empty());

  MainThreadQueue::Instance().RunPending();
  const std::vector<std::string> seen = Events();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "16 loading");
  EXPECT_FALSE(mainThreadRaised) << "a menu event reached its listener off the main thread";
}

TEST_F(WorldCreationTest, LoadingAnnouncesThePlayerPositionBeforeTheWorldIsLoaded) {
  WriteConfig(R"({"width":512,"regionWidth":64,"loadRange":64})");
  {
    // This world is never passed to Create. Reading the configuration, adding the player and
    // letting the destructor save is enough to leave something Load can open.
    World saved(saves, "Valley", templateFolder);
    saved.ReadConfig();
    world::Position position({100.0f, 0.0f, 250.0f}, {0, 0, 0, 1}, {1, 1, 1});
    world::Player player;
    saved.GetRegionManager()->CreateEntity(position, player);
  }
  ASSERT_TRUE(world::IsSavedWorld(saves / "Valley"));
  // The teardown above moved the generation on.
  {
    // Drops the first world's events, because the comparison below covers the whole list.
    std::lock_guard lock(eventsMutex);
    events.clear();
  }
  Listen();

  auto device = platform::gfx::CreateNullDevice();
  World loaded(saves, "Valley", templateFolder);
  EXPECT_TRUE(loaded.Load(device, device->GetImmediateContext()));

  // The order matters as much as the content: the player's x and z must be out before event 10
  // says that the world is loaded.
  EXPECT_EQ(Events(), (std::vector<std::string>{"16 loading", "21 LoadingProgress Loading 0", "33 100 250", "10"}));
  ASSERT_NE(loaded.GetRenderSystem(), nullptr);
  // The render system is reached through its own getter and must not also be listed among the
  // world systems.
  EXPECT_EQ(std::ranges::count(loaded.GetWorldSystems(), std::shared_ptr<world::WorldSystem>(loaded.GetRenderSystem())),
            0);
  // The announced position loaded the regions around the player.
  EXPECT_FALSE(loaded.GetRegionManager()->GetLoadedRegions().empty());
}

TEST_F(WorldCreationTest, OnlyAFolderWithASavedEntityTableIsASavedWorld) {
  EXPECT_FALSE(world::IsSavedWorld(saves / "Nowhere"));
  std::filesystem::create_directories(saves / "Empty" / "Config");
  EXPECT_FALSE(world::IsSavedWorld(saves / "Empty"));
  // Here entity.index itself is made as a folder: the right name is not enough, it has to be a
  // file.
  std::filesystem::create_directories(saves / "Odd" / "Component" / "entity.index");
  EXPECT_FALSE(world::IsSavedWorld(saves / "Odd"));
}

}  // namespace
