// A window close, whenever it comes, ends the program, and a New World it
// interrupts leaves either a world that opens or none at all.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <thread>

#include "app/entry.h"
#include "app/game.h"
#include "app/game_config.h"
#include "app/window_procedure.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/task_manager.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "tests/app/game_harness.h"
#include "world/region.h"
#include "world/world.h"
#include "world/world_loading.h"

#ifdef HAVE_X11
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/virtual_keys.h"
#include "tests/app/sdl_window_wrapper.h"
#include "tests/app/x_session.h"
#endif

namespace fs = std::filesystem;

namespace {

using platform::Message;
using platform::MessageKind;

constexpr const char* kGameJsonWithEarlierWorld = R"({"timeScale":1,"maxElapsed":0.1,"CurrentWorld":"Earlier"})";
constexpr const char* kSmallWorldConfig = R"({"width":128,"regionWidth":64,"preSimulation":false})";
constexpr const char* kPreSimulatedWorldConfig = R"({"width":256,"regionWidth":64,"preSimulation":true})";

// Where the "World_Generation" thread is held until the close has been taken.
enum class Moment { kNone, kGenerating, kGeneratedBeforeSave, kDuringFirstSave };

struct GenerationGate {
  std::atomic<Moment> armed{Moment::kNone};
  std::atomic<bool> reached{false};
};

GenerationGate& Gate();

// On the generation thread at the armed moment: signals, then waits until
// the thread is asked to stop, which only the close does, however long the
// close takes to come (ctest's time-out ends a close never taken).
void HoldAt(Moment moment) {
  GenerationGate& gate = Gate();
  if (gate.armed.load() != moment) return;
  const std::shared_ptr<WorkerThread> thread = TaskManager::Instance().CurrentThread();
  if (!thread || thread->GetName() != "World_Generation") return;
  if (gate.reached.exchange(true)) return;
  while (!thread->IsStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

GenerationGate& Gate() {
  static GenerationGate* const gate = [] {
    auto* made = new GenerationGate();
    // The first entity a generation makes (the terrain's): generation is under way.
    EventBus::AddListener<std::shared_ptr<world::Region>, std::uint32_t, std::uint64_t>(
        event_id::EntityMaskChanged,
        [](std::shared_ptr<world::Region>, std::uint32_t, std::uint64_t) { HoldAt(Moment::kGenerating); }, 0, true);
    // The teardown's first event: generated whole, nothing saved yet.
    EventBus::AddListener<>(event_id::WorldTeardown, [] { HoldAt(Moment::kGeneratedBeforeSave); }, 0, true);
    // Raised by the teardown between saving the regions and committing the save.
    EventBus::AddListener<>(event_id::AfterPause, [] { HoldAt(Moment::kDuringFirstSave); }, 0, true);
    return made;
  }();
  return *gate;
}

// A window the test steers: a Close arrives as the next message once the
// condition holds.
class SteeredWindow : public platform::ScriptedWindow {
 public:
  SteeredWindow() : ScriptedWindow(platform::WindowDesc{kWindowTitle, kWindowClassName, 800, 600}) {}

  std::function<bool()> closeWhen;
  // Called for every message taken, before it is handed out.
  std::function<void(const Message&)> onTaken;
  // Called before each frame the game ticks.
  std::function<void()> beforeFrame;
  bool closeSent() const { return closeSent_; }

  bool PeekMessage(Message& out) override {
    if (!closeSent_ && closeWhen && closeWhen()) {
      closeSent_ = true;
      Post(Message{MessageKind::Close});
    }
    if (!ScriptedWindow::PeekMessage(out)) {
      if (beforeFrame) beforeFrame();
      // The game ticks next: the generation thread gets the processor meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return false;
    }
    if (onTaken) onTaken(out);
    return true;
  }

 private:
  bool closeSent_ = false;
};

std::string RecordedWorld(const GameHarness& harness) {
  return JsonParser::Unquote(JsonParser(harness.ReadGameJson()).Get("CurrentWorld").text);
}

std::string LastWorldFile(const GameHarness& harness) {
  return ReadLastWorldFile(harness.folder.path() / "Config" / "Game" / kLastWorldFile);
}

struct CloseCase {
  const char* label;
  Moment moment;
  const char* worldConfig;
  bool worldKept;
};

// New World, then the window closed at one moment of it. The moments
// before the world is whole must leave no world and give Continue back the
// world it named before; those after must leave a world Continue opens.
TEST(WindowClose, ACloseDuringNewWorldLeavesAWorldThatOpensOrNoneAndTheProgramExits) {
  const CloseCase cases[] = {
      {"before generation", Moment::kNone, kPreSimulatedWorldConfig, false},
      {"during generation", Moment::kGenerating, kSmallWorldConfig, false},
      {"generated, before the first save", Moment::kGeneratedBeforeSave, kSmallWorldConfig, true},
      {"during the first save", Moment::kDuringFirstSave, kSmallWorldConfig, true},
  };
  for (const CloseCase& test : cases) {
    SCOPED_TRACE(test.label);
    GameHarness harness(kGameJsonWithEarlierWorld);
    harness.folder.Write("Config/World/world.json", test.worldConfig);
    // A flat ground: the one system that generates here, making the terrain's entity.
    harness.folder.Write("Config/World/System/TerrainSystem.json", R"({"enabled":true,"updatePeriod":1,"flat":true})");
    Game& game = harness.Start();
    SteeredWindow window;
    game.Initialize(window, 800, 600);
    WindowProcedure procedure(game);

    GenerationGate& gate = Gate();
    gate.reached = false;
    gate.armed = test.moment;
    // Without a moment to wait for, the close comes with the click, before
    // any frame. A generation that ends without reaching its moment is
    // closed after, and fails below.
    window.closeWhen = [&] {
      return test.moment == Moment::kNone || gate.reached.load() || !game.IsGeneratingWorld();
    };

    testing::internal::CaptureStdout();
    EventBus::Raise<std::string, std::string, JsonParser>(event_id::NewWorld, "Fresh", "abc", JsonParser("{}"));
    const int exitCode = RunMessageLoop(window, procedure, game, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    gate.armed = Moment::kNone;

    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(window.destroyed());
    if (test.moment != Moment::kNone) {
      EXPECT_TRUE(gate.reached.load());
    }
    EXPECT_EQ(game.GetWorld(), nullptr);
    EXPECT_FALSE(game.IsGeneratingWorld());
    harness.Stop();

    const fs::path folder = harness.folder.path() / "Saves" / "Fresh";
    const world::SavedWorldState state = world::CheckSavedWorld(folder).state;
    // A world said saved opens; one not finished is never said saved.
    EXPECT_EQ(printed.find("world saved") != std::string::npos, state == world::SavedWorldState::kComplete) << printed;
    if (test.worldKept) {
      EXPECT_EQ(state, world::SavedWorldState::kComplete);
      EXPECT_EQ(RecordedWorld(harness), "Fresh");
      EXPECT_EQ(LastWorldFile(harness), "Fresh");
      // Continue, in the next run, opens it.
      Game& again = harness.StartAndInitialize();
      EXPECT_TRUE(again.LoadWorld(""));
      ASSERT_NE(again.GetWorld(), nullptr);
      EXPECT_EQ(again.GetWorld()->GetName(), "Fresh");
      again.Shutdown();
    } else {
      EXPECT_FALSE(fs::exists(folder)) << "left behind: state " << static_cast<int>(state);
      EXPECT_EQ(RecordedWorld(harness), "Earlier");
      EXPECT_EQ(LastWorldFile(harness), "Earlier");
    }
  }
}

constexpr const char* kSixteenRegionsConfig = R"({"width":256,"regionWidth":64,"loadRange":64,"preSimulation":false})";

// The store files in each region folder of a saved world, by folder name.
std::map<std::string, std::set<std::string>> RegionStoreFiles(const fs::path& world) {
  std::map<std::string, std::set<std::string>> files;
  std::error_code error;
  for (const auto& region : fs::directory_iterator(world / "Component", error)) {
    if (!region.is_directory(error)) continue;
    std::set<std::string>& names = files[region.path().filename().string()];
    for (const auto& file : fs::directory_iterator(region.path(), error)) {
      const std::string extension = file.path().extension().string();
      if (extension == ".index" || extension == ".dat") names.insert(file.path().filename().string());
    }
  }
  return files;
}

// New World, then the window closed at each frame from the one that
// reports the first save through the world's first frames (its view being
// made, then running): the world left holds every region's files as the
// first save wrote what generation made.
TEST(WindowClose, ACloseAtEachFrameAfterTheFirstSaveKeepsEveryRegionGenerationMade) {
  constexpr int kLastFrame = 12;
  for (int frame = 0; frame <= kLastFrame; ++frame) {
    SCOPED_TRACE("close " + std::to_string(frame) + " frames after the first save was reported");
    GameHarness harness(kGameJsonWithEarlierWorld);
    // The shipped assets: generation lays stones and sticks in every region.
    fs::copy(fs::path(PROJECT_DATA_DIR) / "Assets", harness.folder.path() / "Assets", fs::copy_options::recursive);
    harness.createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device, const fs::path& shaders) {
      return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), shaders);
    };
    // The shipped world systems on a small flat world.
    fs::create_directories(harness.folder.path() / "Config/World");
    fs::copy(fs::path(PROJECT_DATA_DIR) / "Config" / "World" / "System", harness.folder.path() / "Config/World/System",
             fs::copy_options::recursive);
    std::string terrain = harness.folder.Read("Config/World/System/TerrainSystem.json");
    terrain.replace(terrain.find(R"("flat": false)"), 13, R"("flat": true)");
    harness.folder.Write("Config/World/System/TerrainSystem.json", terrain);
    harness.folder.Write("Config/World/world.json", kSixteenRegionsConfig);
    Game& game = harness.Start();
    SteeredWindow window;
    game.Initialize(window, 800, 600);
    WindowProcedure procedure(game);
    const fs::path folder = harness.folder.path() / "Saves" / "Fresh";

    // The hand-over of the generation, which reports the first save, runs
    // in a frame; what that save wrote is read right after it.
    std::map<std::string, std::set<std::string>> made;
    int framesSinceSave = -1;
    window.beforeFrame = [&] {
      harness.clock->Advance(platform::Clock::kTicksPerSecond / 60);
      if (framesSinceSave >= 0) {
        ++framesSinceSave;
      } else if (!game.IsGeneratingWorld()) {
        made = RegionStoreFiles(folder);
        framesSinceSave = 0;
      }
    };
    window.closeWhen = [&] { return framesSinceSave == frame; };

    testing::internal::CaptureStdout();
    EventBus::Raise<std::string, std::string, JsonParser>(event_id::NewWorld, "Fresh", "abc", JsonParser("{}"));
    const int exitCode = RunMessageLoop(window, procedure, game, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    harness.Stop();

    EXPECT_EQ(exitCode, 0);
    ASSERT_NE(printed.find("world saved"), std::string::npos) << printed;
    EXPECT_EQ(made.size(), 16u);
    EXPECT_EQ(world::CheckSavedWorld(folder).state, world::SavedWorldState::kComplete);
    const std::map<std::string, std::set<std::string>> kept = RegionStoreFiles(folder);
    EXPECT_EQ(kept.size(), made.size());
    for (const auto& [region, names] : made) {
      EXPECT_FALSE(names.empty()) << region << " was saved without files";
      const auto found = kept.find(region);
      ASSERT_NE(found, kept.end()) << region;
      for (const std::string& name : names) EXPECT_TRUE(found->second.contains(name)) << region << "/" << name;
    }
  }
}

#ifdef HAVE_X11

// The game's own window on the display, with a game on the harness's clock:
// each frame is a sixtieth of a second. Before the game's frame `closeAt`
// (counted from Continue) a close comes through the X server, as a window
// manager sends it, and the frame waits until it has reached the window's
// event queue. `beforeFrame` runs before each frame the game ticks.
class XClosedWindow : public SdlWindowWrapper {
 public:
  XClosedWindow(Display* display, int closeAt)
      : SdlWindowWrapper(platform::CreateSdlWindow(platform::WindowDesc{kWindowTitle, kWindowClassName, 800, 600})),
        display_(display),
        closeAt_(closeAt) {}

  std::function<void(int frame)> beforeFrame;
  bool closeArrived() const { return closeArrived_; }

  bool PeekMessage(Message& out) override {
    if (frames_ == closeAt_ && !closeSent_) {
      closeSent_ = true;
      SendWindowClose(display_, XWindow());
      XSync(display_, False);
      while (!(closeArrived_ = HoldsClose())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (window_->PeekMessage(out)) return true;
    if (beforeFrame) beforeFrame(frames_);
    ++frames_;
    // Savers and loaders get the processor between frames.
    if (closeSent_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  }

 private:
  Display* display_;
  int closeAt_;
  int frames_ = 0;
  bool closeSent_ = false;
  bool closeArrived_ = false;
};


struct WorldCloseCase {
  const char* label;
  int closeAt;
  // Close World is asked this many frames after Continue (-1: never), so
  // the window's close comes while that save runs.
  int closeWorldAt;
};

// Continue, then a window manager's close at one moment: while the world
// loads and its view is made, once it runs with the player walking (the
// pointer taken, the loaded set updated from its position), and while a Close World
// save runs. Each ends the program with the world saved.
TEST(WindowClose, AWindowManagersCloseInAWorldAfterContinueEndsTheProgramWithTheWorldSaved) {
  const char* name = std::getenv("DISPLAY");
  Display* display = name != nullptr && *name != '\0' ? XOpenDisplay(nullptr) : nullptr;
  if (display == nullptr) GTEST_SKIP() << "no X display";
  GameHarness harness(R"({"timeScale":1,"maxElapsed":0.1})");
  harness.folder.Write("Config/World/world.json", kSixteenRegionsConfig);
  harness.folder.Write("Config/World/System/TerrainSystem.json", R"({"enabled":true,"updatePeriod":1,"flat":true})");
  {
    Game& game = harness.StartAndInitialize();
    EventBus::Raise<std::string, std::string, JsonParser>(event_id::NewWorld, "Walked", "abc", JsonParser("{}"));
    harness.FramesUntil([&] { return !game.IsGeneratingWorld() && game.GetWorld() != nullptr; });
    harness.Stop();
  }
  const fs::path folder = harness.folder.path() / "Saves" / "Walked";
  ASSERT_EQ(world::CheckSavedWorld(folder).state, world::SavedWorldState::kComplete);

  std::vector<WorldCloseCase> cases;
  for (int frame : {0, 1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 30, 45, 60, 90, 120}) {
    cases.push_back({"close only", frame, -1});
  }
  for (int frame : {30, 31, 32, 34}) cases.push_back({"close while Close World saves", frame, 30});
  for (const WorldCloseCase& test : cases) {
    SCOPED_TRACE(std::string(test.label) + " at frame " + std::to_string(test.closeAt));
    Game& game = harness.Start();
    XClosedWindow window(display, test.closeAt);
    WindowProcedure procedure(game);
    window.Show(platform::ShowCommand::Normal);
    game.Initialize(window, 800, 600);
    bool walking = false;
    window.beforeFrame = [&](int frame) {
      harness.clock->Advance(platform::Clock::kTicksPerSecond / 60);
      // Forward held from the moment the world runs; it moves the player on.
      if (!walking && game.GetWorld() != nullptr && game.GetWorld()->IsRunning()) {
        walking = true;
        procedure.Handle(window, platform::MakeKeyMessage(MessageKind::KeyDown, 'W', false, false));
      }
      if (frame == test.closeWorldAt) EventBus::Raise<>(event_id::CloseWorld);
    };
    ASSERT_TRUE(game.LoadWorld(""));

    testing::internal::CaptureStdout();
    const int exitCode = RunMessageLoop(window, procedure, game, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    harness.Stop();

    EXPECT_TRUE(window.closeArrived());
    // By then the world ran and the player walked.
    if (test.closeAt >= 60 && test.closeWorldAt < 0) {
      EXPECT_TRUE(walking);
    }
    EXPECT_EQ(exitCode, 0) << printed;
    EXPECT_NE(printed.find("[game] world saved"), std::string::npos) << printed;
    EXPECT_EQ(world::CheckSavedWorld(folder).state, world::SavedWorldState::kComplete);
  }
  XCloseDisplay(display);
}

#endif

}  // namespace
