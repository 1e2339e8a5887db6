#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/game.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/main_thread_queue.h"
#include "tests/app/game_harness.h"
#include "world/world.h"
#include "world/world_loading.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kGameJson = R"({"timeScale":1,"maxElapsed":0.1})";
constexpr const char* kSmallWorld = R"({"width":128,"regionWidth":64,"preSimulation":false})";
constexpr const char* kPreSimulatedWorld = R"({"width":256,"regionWidth":64,"preSimulation":true})";

// Every folder and file under the root, with file contents.
std::map<std::string, std::string> DiskState(const fs::path& root) {
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = entry.path().lexically_relative(root).string();
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      state[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      state[relative] = "<folder>";
    }
  }
  return state;
}

void RaiseNewWorld(const std::string& name, const std::string& seed = "abc") {
  EventBus::Raise<std::string, std::string, JsonParser>(event_id::NewWorld, name, seed, JsonParser("{}"));
}

// Counts menu and script events that reach their listeners off the main thread.
int& OffMainThreadRaises() {
  static int* const count = [] {
    auto* off = new int(0);
    EventBus::AddListener<std::string>(event_id::OpenMenu, [off](std::string) { *off += !IsMainThread(); }, 0, true);
    EventBus::AddListener<const char*, std::vector<std::string>>(
        event_id::CallScript, [off](const char*, std::vector<std::string>) { *off += !IsMainThread(); }, 0, true);
    return off;
  }();
  return *count;
}

std::string CurrentWorld(const Game& game) { return JsonParser::Unquote(game.GetConfig().Get("CurrentWorld").text); }

TEST(WorldControl, CreatesSavesLoadsAndReloadsAWorldThroughTheEventBus) {
  GameHarness harness(kGameJson);
  harness.folder.Write("Config/World/world.json", kSmallWorld);
  harness.folder.Write("Saves/Valley/marker.txt", "an older world of the same name");
  Game& game = harness.StartAndInitialize();
  OffMainThreadRaises() = 0;
  RaisedEvents().clear();

  RaiseNewWorld("Valley");
  EXPECT_TRUE(game.IsGeneratingWorld());
  ASSERT_TRUE(harness.FramesUntil([&] { return game.GetWorld() && game.GetWorld()->IsRunning(); }));

  EXPECT_FALSE(game.IsGeneratingWorld());
  EXPECT_EQ(game.GetWorld()->GetName(), "Valley");
  EXPECT_FALSE(fs::exists(harness.folder.path() / "Saves/Valley/marker.txt"));
  EXPECT_TRUE(world::IsSavedWorld(harness.folder.path() / "Saves/Valley"));
  EXPECT_EQ(CurrentWorld(game), "Valley");
  const std::vector<std::string>& events = RaisedEvents();
  ASSERT_GE(events.size(), 5u);
  EXPECT_EQ(events.front(), "16 loading");
  EXPECT_EQ(std::vector<std::string>(events.end() - 4, events.end()),
            (std::vector<std::string>{"9 800x600", "5", "16 HUD", "23"}));
  EXPECT_EQ(OffMainThreadRaises(), 0);

  EventBus::Raise<>(event_id::CloseWorld);
  EXPECT_EQ(game.GetWorld(), nullptr);

  // Without a name: the world named by "CurrentWorld".
  EventBus::Raise<>(event_id::LoadWorld);
  ASSERT_NE(game.GetWorld(), nullptr);
  EXPECT_TRUE(game.GetWorld()->IsRunning());
  World* first = game.GetWorld();

  EventBus::Raise<std::string>(event_id::LoadWorld, "Valley");
  ASSERT_NE(game.GetWorld(), nullptr);
  EXPECT_NE(game.GetWorld(), first);
  EXPECT_EQ(game.GetWorld()->GetName(), "Valley");
  EXPECT_TRUE(game.GetWorld()->IsRunning());

  // A name without a saved world changes nothing, not even the open world.
  World* open = game.GetWorld();
  EXPECT_FALSE(game.LoadWorld("Nowhere"));
  EXPECT_EQ(game.GetWorld(), open);
  EXPECT_FALSE(fs::exists(harness.folder.path() / "Saves/Nowhere"));
  EXPECT_EQ(CurrentWorld(game), "Valley");

  harness.Stop();
  EXPECT_EQ(JsonParser(harness.ReadGameJson()).Get("CurrentWorld").text, "\"Valley\"");
  EXPECT_EQ(OffMainThreadRaises(), 0);
}

TEST(WorldControl, RefusedNamesLeaveTheDiskUntouched) {
  GameHarness harness(kGameJson);
  harness.folder.Write("Config/World/world.json", kSmallWorld);
  harness.folder.Write("Saves/Kept/entity.txt", "kept");
  harness.folder.Write("outside.txt", "beside the saves folder");
  Game& game = harness.StartAndInitialize();
  const auto before = DiskState(harness.folder.path());

  const std::string names[] = {"", ".", "..", "../outside", "a/b", "/tmp", "a\\b", std::string("a\0b", 3),
                               std::string(256, 'x')};
  for (const std::string& name : names) {
    SCOPED_TRACE("name \"" + name + "\"");
    RaiseNewWorld(name);
    EventBus::Raise<std::string>(event_id::LoadWorld, name);
    EXPECT_FALSE(game.IsGeneratingWorld());
    harness.Frame(1.0 / 60.0);
    EXPECT_EQ(game.GetWorld(), nullptr);
    EXPECT_EQ(DiskState(harness.folder.path()), before);
    EXPECT_EQ(CurrentWorld(game), "");
  }
}

TEST(WorldControl, LoadingAFolderWithoutASavedWorldFails) {
  GameHarness harness(kGameJson);
  harness.folder.Write("Config/World/world.json", kSmallWorld);
  harness.folder.Write("Saves/Empty/Config/world.json", kSmallWorld);
  Game& game = harness.StartAndInitialize();
  const auto before = DiskState(harness.folder.path());

  for (const char* name : {"Nowhere", "Empty"}) {
    SCOPED_TRACE(name);
    RaisedEvents().clear();
    EXPECT_FALSE(game.LoadWorld(name));
    EXPECT_EQ(game.GetWorld(), nullptr);
    EXPECT_EQ(RaisedEvents(), std::vector<std::string>{});
    EXPECT_EQ(DiskState(harness.folder.path()), before);
    EXPECT_EQ(CurrentWorld(game), "");
  }
  // No name and no "CurrentWorld": nothing to load.
  EXPECT_FALSE(game.LoadWorld(""));
}

TEST(WorldControl, ShutdownDuringGenerationSavesWhatWasMadeAndLoadsNothing) {
  GameHarness harness(kGameJson);
  harness.folder.Write("Config/World/world.json", kPreSimulatedWorld);
  Game& game = harness.StartAndInitialize();

  RaiseNewWorld("Slow");
  game.Shutdown();

  EXPECT_FALSE(game.IsGeneratingWorld());
  EXPECT_EQ(game.GetWorld(), nullptr);
  EXPECT_TRUE(world::IsSavedWorld(harness.folder.path() / "Saves/Slow"));
  EXPECT_EQ(CurrentWorld(game), "");
  EXPECT_EQ(MainThreadQueue::Instance().PendingCount(), 0u);
}

TEST(WorldControl, ClosingDuringGenerationCancelsTheLoadAndOtherRequestsWait) {
  GameHarness harness(kGameJson);
  harness.folder.Write("Config/World/world.json", kPreSimulatedWorld);
  Game& game = harness.StartAndInitialize();

  RaiseNewWorld("First");
  RaiseNewWorld("Second");
  EventBus::Raise<std::string>(event_id::LoadWorld, "First");
  EventBus::Raise<>(event_id::CloseWorld);
  ASSERT_TRUE(harness.FramesUntil([&] { return !game.IsGeneratingWorld(); }));
  for (int i = 0; i < 5; ++i) harness.Frame(1.0 / 60.0);

  EXPECT_EQ(game.GetWorld(), nullptr);
  EXPECT_EQ(CurrentWorld(game), "");
  EXPECT_TRUE(world::IsSavedWorld(harness.folder.path() / "Saves/First"));
  EXPECT_FALSE(fs::exists(harness.folder.path() / "Saves/Second"));
}

TEST(WorldControl, AFailedGenerationLeavesNoWorld) {
  GameHarness harness(kGameJson);  // no "Config/World/world.json": the world cannot be configured
  Game& game = harness.StartAndInitialize();

  RaiseNewWorld("Broken");
  ASSERT_TRUE(harness.FramesUntil([&] { return !game.IsGeneratingWorld(); }));
  EXPECT_EQ(game.GetWorld(), nullptr);
  EXPECT_EQ(CurrentWorld(game), "");
  EXPECT_FALSE(world::IsSavedWorld(harness.folder.path() / "Saves/Broken"));
}

}  // namespace
