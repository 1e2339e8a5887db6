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

// The lines the game put on the main menu about the world asked for, as
// the script receives them (one pair of quotes taken off).
std::vector<std::string>& WorldProblems() {
  static auto* const lines = [] {
    auto* kept = new std::vector<std::string>();
    EventBus::AddListener<const char*, std::vector<std::string>>(
        event_id::CallScript,
        [kept](const char* function, std::vector<std::string> arguments) {
          if (std::string(function) != "ShowWorldProblem" || arguments.empty()) return;
          const std::string line = JsonParser::Unquote(arguments[0]);
          if (!line.empty()) kept->push_back(line);
        },
        0, true);
    return kept;
  }();
  return *lines;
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
  // Recorded at once: Continue finds it even if the game never ends cleanly.
  EXPECT_EQ(JsonParser(harness.ReadGameJson()).Get("CurrentWorld").text, "\"Valley\"");
  harness.FramesUntil([&] { return game.GetWorld() && game.GetWorld()->IsRunning(); });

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

  // Without a name: the world named by "CurrentWorld". It runs once the
  // frames behind the loading screen have made its view.
  EventBus::Raise<>(event_id::LoadWorld);
  ASSERT_NE(game.GetWorld(), nullptr);
  EXPECT_TRUE(game.IsPreparingWorld());
  EXPECT_FALSE(game.GetWorld()->IsRunning());
  harness.FramesUntil([&] { return game.GetWorld()->IsRunning(); });
  EXPECT_FALSE(game.IsPreparingWorld());
  World* first = game.GetWorld();

  EventBus::Raise<std::string>(event_id::LoadWorld, "Valley");
  ASSERT_NE(game.GetWorld(), nullptr);
  EXPECT_NE(game.GetWorld(), first);
  EXPECT_EQ(game.GetWorld()->GetName(), "Valley");
  harness.FramesUntil([&] { return game.GetWorld()->IsRunning(); });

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
  // No name and no "CurrentWorld": nothing to load, and the menu says so.
  WorldProblems().clear();
  EXPECT_FALSE(game.LoadWorld(""));
  ASSERT_EQ(WorldProblems().size(), 1u);
  EXPECT_NE(WorldProblems()[0].find("no world to continue"), std::string::npos) << WorldProblems()[0];
}

// A world stopped before it was whole would never open: nothing of it is
// kept, and Continue names the world it named before.
TEST(WorldControl, ShutdownDuringGenerationKeepsNothingAndLoadsNothing) {
  GameHarness harness(R"({"timeScale":1,"maxElapsed":0.1,"CurrentWorld":"Earlier"})");
  harness.folder.Write("Config/World/world.json", kPreSimulatedWorld);
  Game& game = harness.StartAndInitialize();

  RaiseNewWorld("Slow");
  EXPECT_EQ(JsonParser(harness.ReadGameJson()).Get("CurrentWorld").text, "\"Slow\"");
  game.Shutdown();

  EXPECT_FALSE(game.IsGeneratingWorld());
  EXPECT_EQ(game.GetWorld(), nullptr);
  EXPECT_FALSE(fs::exists(harness.folder.path() / "Saves/Slow"));
  EXPECT_EQ(CurrentWorld(game), "Earlier");
  EXPECT_EQ(JsonParser(harness.ReadGameJson()).Get("CurrentWorld").text, "\"Earlier\"");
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
  harness.FramesUntil([&] { return !game.IsGeneratingWorld(); });
  for (int i = 0; i < 5; ++i) harness.Frame(1.0 / 60.0);

  EXPECT_EQ(game.GetWorld(), nullptr);
  // Cancelled before it was whole: nothing kept, and no world to continue.
  EXPECT_EQ(CurrentWorld(game), "");
  EXPECT_FALSE(fs::exists(harness.folder.path() / "Saves/First"));
  EXPECT_FALSE(fs::exists(harness.folder.path() / "Saves/Second"));
}

// Said as it is asked, before the generation thread opens the loading
// screen: what a player reporting a problem, or a script driving the game,
// can wait on. A request refused while one is made says nothing of the kind.
TEST(WorldControl, NewWorldSaysWhichWorldItMakesAsItIsAsked) {
  GameHarness harness(kGameJson);
  harness.folder.Write("Config/World/world.json", kSmallWorld);
  Game& game = harness.StartAndInitialize();

  testing::internal::CaptureStdout();
  RaiseNewWorld("First");
  RaiseNewWorld("Second");
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("[game] making the world \"First\"\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("[game] making the world \"Second\""), std::string::npos) << printed;
  harness.FramesUntil([&] { return !game.IsGeneratingWorld(); });
}

TEST(WorldControl, AFailedGenerationLeavesNoWorld) {
  GameHarness harness(kGameJson);  // no "Config/World/world.json": the world cannot be configured
  Game& game = harness.StartAndInitialize();

  RaiseNewWorld("Broken");
  harness.FramesUntil([&] { return !game.IsGeneratingWorld(); });
  EXPECT_EQ(game.GetWorld(), nullptr);
  // Named for Continue only while it was being made.
  EXPECT_EQ(CurrentWorld(game), "");
  EXPECT_FALSE(world::IsSavedWorld(harness.folder.path() / "Saves/Broken"));
}

// Close World hands the world to the saving thread: the frames go on
// (drawing the saving screen) and the main menu opens once it is saved.
// Quitting with a world open waits the same way.
TEST(WorldControl, ClosingAndQuittingSaveTheWorldWhileFramesGoOn) {
  GameHarness harness(kGameJson);
  harness.folder.Write("Config/World/world.json", kSmallWorld);
  Game& game = harness.StartAndInitialize();
  RaiseNewWorld("Valley");
  harness.FramesUntil([&] { return game.GetWorld() && game.GetWorld()->IsRunning(); });

  RaisedEvents().clear();
  EventBus::Raise<>(event_id::CloseWorld);
  EXPECT_EQ(game.GetWorld(), nullptr);
  EXPECT_TRUE(game.IsSavingWorld());
  EXPECT_EQ(RaisedEvents(), std::vector<std::string>{"16 loading"});
  int frames = 0;
  harness.FramesUntil([&] {
    ++frames;
    return !game.IsSavingWorld();
  });
  EXPECT_GE(frames, 1);
  EXPECT_EQ(RaisedEvents().back(), "16 main");
  EXPECT_EQ(world::CheckSavedWorld(harness.folder.path() / "Saves/Valley").state, world::SavedWorldState::kComplete);

  // Loading waits for a save still running: the world comes back whole.
  ASSERT_TRUE(game.LoadWorld("Valley"));
  EventBus::Raise<>(event_id::CloseWorld);
  ASSERT_TRUE(game.LoadWorld("Valley"));
  EXPECT_FALSE(game.IsSavingWorld());

  // A window close with the world open saves it first, frames still drawn.
  EXPECT_TRUE(game.DeferQuit());
  EXPECT_EQ(game.GetWorld(), nullptr);
  harness.FramesUntil([&] { return !game.DeferQuit(); });
  EXPECT_EQ(world::CheckSavedWorld(harness.folder.path() / "Saves/Valley").state, world::SavedWorldState::kComplete);
}

// A world whose first save never finished, or that lacks a file every
// saved world has, is named on the menu and nothing is loaded.
TEST(WorldControl, UnfinishedAndDamagedWorldsAreNamedAndNotLoaded) {
  GameHarness harness(kGameJson);
  harness.folder.Write("Config/World/world.json", kSmallWorld);
  Game& game = harness.StartAndInitialize();
  RaiseNewWorld("Whole");
  harness.FramesUntil([&] { return game.GetWorld() && game.GetWorld()->IsRunning(); });
  EventBus::Raise<>(event_id::CloseWorld);
  harness.FramesUntil([&] { return !game.IsSavingWorld(); });

  const fs::path saves = harness.folder.path() / "Saves";
  for (const char* copy : {"Unfinished", "NoGround", "NoEntities"})
    fs::copy(saves / "Whole", saves / copy, fs::copy_options::recursive);
  harness.folder.Write("Saves/Unfinished/unfinished.txt", "");
  // Its asset set names a height map that is gone.
  harness.folder.Write("Saves/NoGround/Assets/PathID/999.dat", R"({"Path":"terrain"})");
  fs::remove(saves / "NoEntities/Component/entity.index");

  const std::map<std::string, std::string> named = {
      {"Unfinished", "unfinished.txt"}, {"NoGround", "terrain.map"}, {"NoEntities", "entity.index"}};
  for (const auto& [name, file] : named) {
    SCOPED_TRACE(name);
    WorldProblems().clear();
    EXPECT_FALSE(game.LoadWorld(name));
    EXPECT_EQ(game.GetWorld(), nullptr);
    ASSERT_EQ(WorldProblems().size(), 1u);
    EXPECT_NE(WorldProblems()[0].find(name), std::string::npos) << WorldProblems()[0];
    EXPECT_NE(WorldProblems()[0].find(file), std::string::npos) << WorldProblems()[0];
  }
  // Continue names the last world the same way.
  ASSERT_TRUE(game.LoadWorld("Whole"));
  fs::copy_file(saves / "Unfinished/unfinished.txt", saves / "Whole/unfinished.txt");
  EventBus::Raise<>(event_id::CloseWorld);
  WorldProblems().clear();
  EXPECT_FALSE(game.LoadWorld(""));
  ASSERT_EQ(WorldProblems().size(), 1u);
  EXPECT_NE(WorldProblems()[0].find("unfinished"), std::string::npos) << WorldProblems()[0];
  // The line opens with the quoted name.
  EXPECT_EQ(WorldProblems()[0].rfind("\"Whole\" is unfinished", 0), 0u) << WorldProblems()[0];
}

// The last world is kept apart from the settings: a game.json broken by
// hand (or emptied) after the world was made still lets Continue find it.
TEST(WorldControl, ContinueFindsTheLastWorldWhateverBecameOfGameJson) {
  for (const char* broken : {"{\"timeScale\":1,\"CurrentWorld\":", "", "[1,2]"}) {
    SCOPED_TRACE(broken);
    GameHarness harness(kGameJson);
    harness.folder.Write("Config/World/world.json", kSmallWorld);
    Game& game = harness.StartAndInitialize();
    RaiseNewWorld("Valley");
    harness.FramesUntil([&] { return game.GetWorld() && game.GetWorld()->IsRunning(); });
    RaiseNewWorld("Ridge");
    harness.FramesUntil([&] { return game.GetWorld() && game.GetWorld()->GetName() == "Ridge"; });
    EventBus::Raise<>(event_id::CloseWorld);
    harness.FramesUntil([&] { return !game.IsSavingWorld(); });
    harness.Stop();

    harness.folder.Write("Config/Game/game.json", broken);
    Game& again = harness.StartAndInitialize();
    WorldProblems().clear();
    ASSERT_TRUE(again.LoadWorld(""));
    ASSERT_NE(again.GetWorld(), nullptr);
    EXPECT_EQ(again.GetWorld()->GetName(), "Ridge");
    EXPECT_TRUE(WorldProblems().empty());
    again.Shutdown();
  }
}

}  // namespace
