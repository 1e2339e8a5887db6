// A window close, whenever it comes, ends the program, and a New World it
// interrupts leaves either a world that opens or none at all.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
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
#include "tests/app/game_harness.h"
#include "world/region.h"
#include "world/world.h"
#include "world/world_loading.h"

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
// the thread is asked to stop, which only the close does. A minute without
// it means the close was never taken; the thread then goes on and the test
// fails on the outcome.
void HoldAt(Moment moment) {
  GenerationGate& gate = Gate();
  if (gate.armed.load() != moment) return;
  const std::shared_ptr<WorkerThread> thread = TaskManager::Instance().CurrentThread();
  if (!thread || thread->GetName() != "World_Generation") return;
  if (gate.reached.exchange(true)) return;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!thread->IsStopRequested() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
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
// condition holds. A loop still running a minute after the close is ended
// with Quit 99, so a close that is never acted on fails instead of hanging.
class SteeredWindow : public platform::ScriptedWindow {
 public:
  SteeredWindow() : ScriptedWindow(platform::WindowDesc{kWindowTitle, kWindowClassName, 800, 600}) {}

  std::function<bool()> closeWhen;
  // Called for every message taken, before it is handed out.
  std::function<void(const Message&)> onTaken;
  bool closeSent() const { return closeSent_; }

  bool PeekMessage(Message& out) override {
    if (!closeSent_ && closeWhen && closeWhen()) {
      closeSent_ = true;
      closeSentAt_ = std::chrono::steady_clock::now();
      Post(Message{MessageKind::Close});
    }
    if (closeSent_ && !gaveUp_ && std::chrono::steady_clock::now() - closeSentAt_ > std::chrono::minutes(1)) {
      gaveUp_ = true;
      PostQuitMessage(99);
    }
    if (!ScriptedWindow::PeekMessage(out)) {
      // The game ticks next: the generation thread gets the processor meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return false;
    }
    if (onTaken) onTaken(out);
    return true;
  }

 private:
  bool closeSent_ = false;
  bool gaveUp_ = false;
  std::chrono::steady_clock::time_point closeSentAt_;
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
    if (test.moment != Moment::kNone) EXPECT_TRUE(gate.reached.load());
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

}  // namespace
