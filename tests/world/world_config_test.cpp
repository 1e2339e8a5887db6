/*
 * Runs World::ReadConfig, and the check on world names, against folders under a scratch path. A
 * world with no configuration of its own takes a copy of the template; after that only its own
 * copy counts. Reading then builds the region manager from the grid in world.json, so the tests
 * judge a reading by the getters, the grid size and the list of paths on disk. The World
 * constructor already refuses a bad name, while a bad grid is refused by ReadConfig, which leaves
 * no region manager behind.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "world/region_manager.h"
#include "world/world.h"
#include "world/world_name.h"
#include "world_fixture.h"

namespace {

using world_test::ListTree;
using world_test::ReadBytes;
using world_test::WriteText;

class WorldConfigTest : public world_test::WorldFolderTest {};

TEST_F(WorldConfigTest, NewWorldCopiesTheTemplateOnceAndKeepsLaterEdits) {
  // loadRange is given as a JSON string on purpose: reading it must still yield the number 12.5.
  WriteTemplate(R"({"width": 1024, "regionWidth": 64, "loadRange": "12.5"})");
  WriteSystemConfig("TerrainSystem", R"({"enabled": true, "updatePeriod": 3})");
  WriteText(Template() / "System" / "Extra" / "deep.json", "{}");
  const std::filesystem::path config = Saves() / "Valley" / "Config";
  {
    World world(Saves(), "Valley", Template());
    world.ReadConfig();
    EXPECT_EQ(world.GetWidth(), 1024);
    EXPECT_EQ(world.GetRegionWidth(), 64);
    EXPECT_FLOAT_EQ(world.GetLoadRange(), 12.5f);
    EXPECT_FALSE(world.GetPreSimulation()) << "an absent \"preSimulation\" reads as false";
    ASSERT_NE(world.GetRegionManager(), nullptr);
    // 1024 / 64 = 16 regions along each side.
    EXPECT_EQ(world.GetRegionManager()->regionsPerSide, 16u);
    EXPECT_EQ(world.GetConfigFolder(), config);
    for (const char* made : {"Assets", "Component", "System"}) {
      EXPECT_TRUE(std::filesystem::is_directory(Saves() / "Valley" / made)) << made;
    }
    EXPECT_EQ(ListTree(config), ListTree(Template()));
    // ListTree compares only relative paths, so one copied file is also compared byte by byte.
    EXPECT_EQ(ReadBytes(config / "System" / "TerrainSystem.json"),
              ReadBytes(Template() / "System" / "TerrainSystem.json"));
  }

  // Edits to the world's own configuration win; the template is not copied again.
  WriteText(config / "world.json", R"({"width": 512, "regionWidth": 64, "preSimulation": true})");
  // The changed template would give 2048 / 128 = 16 regions per side, the world's own file gives
  // 512 / 64 = 8, so the count below shows which of the two was read.
  WriteTemplate(R"({"width": 2048, "regionWidth": 128})");
  WriteSystemConfig("AiSystem", "{}");
  World again(Saves(), "Valley", Template());
  again.ReadConfig();
  EXPECT_EQ(again.GetWidth(), 512);
  EXPECT_TRUE(again.GetPreSimulation());
  EXPECT_EQ(again.GetRegionManager()->regionsPerSide, 8u);
  // This file was added to the template after the copy; its absence shows that new template files
  // are not merged in either.
  EXPECT_FALSE(std::filesystem::exists(config / "System" / "AiSystem.json"));
  EXPECT_FALSE(std::filesystem::exists(Saves() / "Valley" / "Config.partial"));
}

struct BadConfig {
  const char* what;
  const char* worldJson;  // null: no "world.json" at all
  // A piece of text that the exception's what() must contain, so that a refusal for some other
  // reason does not pass.
  const char* expectedInMessage;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description instead of
// the raw bytes of the struct.
void PrintTo(const BadConfig& bad, std::ostream* out) { *out << bad.what; }

class WorldBadConfigTest : public world_test::WorldFolderTest,
                           public ::testing::WithParamInterface<BadConfig> {};

// An unusable grid is refused before anything on disk changes, whether the
// configuration would come from the template or from the world itself.
TEST_P(WorldBadConfigTest, IsRefusedAndTheDiskIsUntouched) {
  const BadConfig& bad = GetParam();
  for (const bool ownConfig : {false, true}) {
    SCOPED_TRACE(ownConfig ? "world's own Config" : "template");
    const std::filesystem::path source = ownConfig ? Saves() / "Hill" / "Config" : Template();
    // Each turn starts from an empty scratch folder, so in the second turn no template is left
    // that could stand in for the world's own configuration.
    std::filesystem::remove_all(scratch.path);
    std::filesystem::create_directories(source);
    if (bad.worldJson != nullptr) WriteText(source / "world.json", bad.worldJson);
    // Taken before the World is constructed, so that a change made by the constructor would show
    // up as well as one made by ReadConfig.
    const auto before = ListTree(scratch.path);

    World world(Saves(), "Hill", Template());
    try {
      world.ReadConfig();
      // ADD_FAILURE records the failure without leaving the test, so the other source is still
      // tried.
      ADD_FAILURE() << bad.what << ": no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(bad.expectedInMessage), std::string::npos) << e.what();
    }
    EXPECT_EQ(world.GetRegionManager(), nullptr);
    EXPECT_EQ(ListTree(scratch.path), before) << bad.what;
  }
}

// Width 32 with regionWidth 64 gives 32 / 64 = 0 regions, and width 100000 with regionWidth 1
// gives 100000 per side. Both numbers are positive in these two cases, so the grid has to be
// judged by their ratio too.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorldBadConfigTest,
    ::testing::Values(BadConfig{"no world.json", nullptr, "world.json"},
                      BadConfig{"empty object", "{}", "\"width\""},
                      BadConfig{"zero width", R"({"width": 0, "regionWidth": 64})", "\"width\""},
                      BadConfig{"negative width", R"({"width": -64, "regionWidth": 64})", "\"width\""},
                      BadConfig{"zero regionWidth", R"({"width": 1024, "regionWidth": 0})", "\"regionWidth\""},
                      BadConfig{"regionWidth above width", R"({"width": 32, "regionWidth": 64})", "no region"},
                      BadConfig{"too many regions", R"({"width": 100000, "regionWidth": 1})", "256"}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name) {
        // Test names may hold only letters, digits and underscores, so "no world.json" becomes
        // "no_world_json". The cast is needed because isalnum is undefined for negative char
        // values.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(WorldName, RefusesNamesThatAreNotOnePlainFolderName) {
  // The explicit length 3 keeps the zero byte inside the string; built from the literal alone it
  // would be just "a".
  const std::vector<std::string> refused = {
      "", ".", "..", "../Escape", "a/b", "/absolute", "a\\b", std::string("a\0b", 3), "tab\tname",
      std::string(256, 'a')};
  for (const std::string& name : refused) {
    EXPECT_FALSE(world::WorldNameProblem(name).empty()) << "accepted: " << name;
    EXPECT_THROW(World(std::filesystem::path("Saves"), name), std::invalid_argument) << name;
  }
  // Two dots are fine inside a longer name, and so are UTF-8 bytes above 127. The length limit
  // lies between 255, accepted here, and 256, refused above.
  const std::vector<std::string> accepted = {"Valley", "My World 2", "a..b", "\xc3\xa9t\xc3\xa9",
                                             std::string(255, 'a')};
  for (const std::string& name : accepted) {
    EXPECT_EQ(world::WorldNameProblem(name), "") << name;
  }
}

// Reading the configuration again replaces the region manager: the old one
// must have saved before the new one reads, or the new one would miss the
// old one's entities and hand out their ids again.
TEST_F(WorldConfigTest, ReadingTheConfigurationAgainKeepsTheEntities) {
  WriteTemplate(R"({"width": 128, "regionWidth": 64})");
  World world(Saves(), "Twice", Template());
  world.ReadConfig();
  world::Position position({5, 0, 5}, {0, 0, 0, 1}, {1, 1, 1});
  // Nothing here saves the entity explicitly; it exists only in the current region manager until
  // the next ReadConfig.
  const uint32_t first = world.GetRegionManager()->CreateEntity(position);
  world.ReadConfig();
  // The manager is fetched anew after the second reading, because a pointer kept from before would
  // refer to the replaced one.
  auto proxy = world.GetRegionManager()->GetProxy<world::Position>(first);
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->Get<world::Position>().position.x, 5);
  world::Position second({6, 0, 6}, {0, 0, 0, 1}, {1, 1, 1});
  // The id counter has to survive the change of managers as well; starting over would give two
  // entities the same id.
  EXPECT_EQ(world.GetRegionManager()->CreateEntity(second), first + 1);
}

}  // namespace
