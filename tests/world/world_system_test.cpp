/*
 * Checks what a world system does at construction and how its Tick decides when to update, through
 * a small subclass that records the updates. The constructor finds its settings by the name it is
 * given, so a test writes the JSON file before it makes the system. Ticks add up their time until
 * the period is reached, and only then does UpdateRegions run.
 */
#include "world/world_system.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "world/world.h"

namespace {

class RegionCountingSystem : public world::WorldSystem {
 public:
  using WorldSystem::WorldSystem;
  void UpdateRegions(const double& elapsed, const world::RegionSet& regions) override {
    updates.push_back({elapsed, regions.size()});
  }
  // One entry per update that came due, not per Tick: the summed time and the number of regions.
  std::vector<std::pair<double, size_t>> updates;
};

class WorldSystemTest : public ::testing::Test {
 protected:
  void WriteConfig(const std::string& name, const std::string& json) {
    const auto dir = scratch.path / "Test" / "Config" / "System";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / (name + ".json")) << json;
  }

  // Must stay above world, whose initialiser uses this path.
  test_support::ScratchFolder scratch;
  World world{scratch.path, "Test"};
};

TEST_F(WorldSystemTest, ReadsItsRegistrationNamesFileAndMakesItsFolder) {
  WriteConfig("PlantSystem", R"({"enabled": true, "updatePeriod": 2})");
  RegionCountingSystem plant("PlantSystem", &world);
  EXPECT_EQ(plant.GetName(), "PlantSystem");
  EXPECT_TRUE(plant.IsEnabled());
  EXPECT_EQ(plant.GetUpdatePeriod(), 2);
  EXPECT_EQ(plant.GetFolder(), scratch.path / "Test" / "System" / "PlantSystem");
  EXPECT_TRUE(std::filesystem::is_directory(plant.GetFolder()));
  EXPECT_EQ(plant.GetWorld(), &world);

  // Without a settings file the system is still made, but disabled and with period 0.
  RegionCountingSystem unconfigured("AiSystem", &world);
  EXPECT_FALSE(unconfigured.IsEnabled());
  EXPECT_EQ(unconfigured.GetUpdatePeriod(), 0);
}

TEST_F(WorldSystemTest, TickHandsTheGivenRegionsOverWithTheSummedTime) {
  WriteConfig("DeferredTaskSystem", R"({"enabled": true, "updatePeriod": 2})");
  RegionCountingSystem system("DeferredTaskSystem", &world);
  world::RegionSet regions{nullptr};  // one (empty) handle is enough to count
  system.Tick(0.25, regions);
  system.Tick(0.5, regions);
  // The sum starts again after an update: 0.25 + 0.5 went out as 0.75, so these two ticks give
  // 2.0, not 2.75. These values are exact in binary, so == can compare them.
  system.Tick(1.0, {});
  system.Tick(1.0, {});
  ASSERT_EQ(system.updates.size(), 2u);
  EXPECT_EQ(system.updates[0], (std::pair<double, size_t>{0.75, 1}));
  EXPECT_EQ(system.updates[1], (std::pair<double, size_t>{2.0, 0}));
}

TEST_F(WorldSystemTest, FolderThatCannotBeMadeThrows) {
  std::filesystem::create_directories(scratch.path / "Test");
  // A plain file named System keeps create_directories from making System/TerrainSystem below it.
  std::ofstream(scratch.path / "Test" / "System") << "a file where the folder belongs";
  try {
    RegionCountingSystem system("TerrainSystem", &world);
    FAIL() << "no exception";
  } catch (const std::filesystem::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find("create_directories"), std::string::npos) << e.what();
  }
}

}  // namespace
