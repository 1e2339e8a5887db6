/*
 * Drives a whole game through the harness and checks what comes out: raised events, calls recorded
 * by the null device, and the elapsed time handed to systems and worlds. Most tests start and
 * initialise the game, clear the event log or the device's calls to drop the traces of start-up,
 * then act and run a frame. The event log outlives each harness, so a test that compares it has to
 * clear it first. Time moves only when a test advances the manual clock, which makes the expected
 * times exact up to rounding.
 */
#include "app/game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/entry.h"
#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/system_manager.h"
#include "gui/gui_system.h"
#include "platform/virtual_keys.h"
#include "tests/app/game_harness.h"
#include "world/world.h"

namespace {

using platform::MessageKind;

// Records the elapsed time each frame hands to the game-level systems.
class ProbeSystem : public System {
 public:
  explicit ProbeSystem(const std::filesystem::path& config) : System(config) {}
  std::string GetName() override { return "Probe"; }
  void Update(const double& elapsed) override { updates.push_back(elapsed); }
  std::vector<double> updates;
};

// Needs a started game, and writes the probe's configuration before the probe is built on it.
// Shared ownership lets the test read the recorded times while the game's system manager uses the
// probe.
std::shared_ptr<ProbeSystem> AddProbe(GameHarness& harness) {
  harness.folder.Write("probe.json", R"({"enabled":true,"updatePeriod":1})");
  auto probe = std::make_shared<ProbeSystem>(harness.folder.path() / "probe.json");
  harness.game->GetSystemManager()->AddSystem("Probe", probe);
  return probe;
}

// A world that counts its frames.
class CountingWorld : public World {
 public:
  explicit CountingWorld(const std::filesystem::path& saves) : World(saves, "Valley") {}
  void Update(const double& elapsed) override {
    ++updates;
    lastElapsed = elapsed;
  }
  int updates = 0;
  // No frame hands out a negative time, so -1 shows that no update has come yet.
  double lastElapsed = -1;
};

// Feeds the shared keyboard state directly, without a window procedure. The key stays down over
// any number of frames until ReleaseKey, so a test has to release it before it can press it again.
void PressKey(int key) { platform::Keyboard::ProcessMessage(platform::MakeKeyMessage(MessageKind::KeyDown, key, false, false)); }
void ReleaseKey(int key) { platform::Keyboard::ProcessMessage(platform::MakeKeyMessage(MessageKind::KeyUp, key, false, false)); }

// The casts to int give "800x600", where to_string on a floating-point size would add six
// decimals.
std::string SizeOf(const platform::gfx::Viewport& viewport) {
  return std::to_string(static_cast<int>(viewport.width)) + "x" + std::to_string(static_cast<int>(viewport.height));
}

// Start and Initialize are called apart here, so that the state between them can be checked and
// the log cleared just before Initialize raises its events.
TEST(Game, StartsWithTheMainMenuAndOneFrameClearsViewsAndPresents) {
  GameHarness harness(R"({"timeScale":1,"maxElapsed":0.1})");
  harness.Start();
  EXPECT_EQ(harness.game->GetGuiSystem(), nullptr);  // no systems before Initialize

  RaisedEvents().clear();
  harness.game->Initialize(harness.window, 800, 600);
  // The comparison covers order as well as content: the size comes first, then the main menu, then
  // 23.
  EXPECT_EQ(RaisedEvents(), (std::vector<std::string>{"9 800x600", "16 main", "23"}));
  GUI::GuiSystem* gui = harness.game->GetGuiSystem();
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(gui->GetName(), "GUI");
  EXPECT_EQ(gui->GetScreenWidth(), 800);

  platform::gfx::NullDevice& device = harness.LastDevice();
  // Drops the calls made during Initialize, so the counts of one below belong to the single frame
  // that follows.
  device.ClearCalls();
  harness.Frame(0.016);
  ASSERT_EQ(device.CallsNamed("ClearRenderTargetView").size(), 1u);
  EXPECT_NE(device.CallsNamed("ClearRenderTargetView")[0].find("0.39215687, 0.58431375, 0.92941177, 1"),
            std::string::npos)
      << device.CallsNamed("ClearRenderTargetView")[0];
  EXPECT_EQ(device.CallsNamed("ClearDepthStencilView").size(), 1u);
  EXPECT_EQ(SizeOf(device.CurrentViewport()), "800x600");
  ASSERT_EQ(device.CallsNamed("Present").size(), 1u);
  EXPECT_NE(device.CallsNamed("Present")[0].find(", 1) -> Ok"), std::string::npos);
  EXPECT_NE(device.BoundRenderTarget(), "null");
  EXPECT_TRUE(device.Misuses().empty());
}

TEST(Game, FramesHandTheLimitedAndScaledTimeToTheSystems) {
  struct Case {
    const char* config;
    double frameSeconds;
    double expected;
  } cases[] = {
      {R"({"timeScale":2,"maxElapsed":0.05})", 0.08, 0.1},
      {R"({"timeScale":1,"maxElapsed":0.1})", 0.02, 0.02},
      {R"({"timeScale":1,"maxElapsed":0.5})", 30.0, 0.1},  // a stall counts a tenth of a second
      {R"({"timeScale":0,"maxElapsed":0.1})", 0.02, 0.0},
      {R"({"timeScale":"fast","maxElapsed":0.1})", 0.02, 0.0},
      {"{}", 0.02, 0.0},  // missing keys: every frame is 0
  };
  for (const Case& c : cases) {
    // Each case needs its own harness, because the configuration is written when the harness is
    // built.
    GameHarness harness{std::string(c.config)};
    harness.StartAndInitialize();
    auto probe = AddProbe(harness);
    harness.Frame(c.frameSeconds);
    ASSERT_EQ(probe->updates.size(), 1u) << c.config;
    EXPECT_NEAR(probe->updates[0], c.expected, 1e-9) << c.config;
  }
}

// Presenting on the null device does not wait: each frame waits out the rest
// of its sixtieth of a second on the game's sleep, measured on its clock.
TEST(Game, EachFrameWaitsOutTheRestOfItsSixtiethOfASecond) {
  GameHarness harness(R"({"timeScale":1,"maxElapsed":0.1})");
  std::vector<std::chrono::nanoseconds> waits;
  // Must be set before the start, which copies it into the game's services. It moves the manual
  // clock by the time asked for, at 100 ns a tick, so the game finds its wait fulfilled without
  // the test really sleeping.
  harness.sleep = [&](std::chrono::nanoseconds wait) {
    waits.push_back(wait);
    harness.clock->Advance(wait.count() / 100);
  };
  harness.StartAndInitialize();
  harness.clock->Advance(platform::Clock::kTicksPerSecond);  // start-up took its time
  // This frame takes in the second that has just passed. Its waits are cleared with those of
  // start-up, so the three measured frames begin from a settled state.
  harness.game->Tick();
  waits.clear();
  for (int i = 0; i < 3; ++i) harness.Frame(0.004);
  // A sixtieth is 166,666 whole ticks and the frame itself used 4 ms, or 40,000 ticks. The
  // remaining 126,666 ticks make a wait of 12,666,600 ns.
  const std::chrono::nanoseconds rest((platform::Clock::kTicksPerSecond / 60 - 40'000) * 100);
  EXPECT_EQ(waits, (std::vector<std::chrono::nanoseconds>(3, rest)));
}

// Five seconds pass between suspending and resuming, and 0.016 s after it. Were the pause counted,
// the probe would receive the capped time of a stall instead of 0.016.
TEST(Game, ResumingDoesNotCountTheSuspendedTime) {
  GameHarness harness(R"({"timeScale":1,"maxElapsed":1})");
  harness.StartAndInitialize();
  auto probe = AddProbe(harness);
  harness.game->OnSuspending();
  harness.clock->Advance(5 * platform::Clock::kTicksPerSecond);
  harness.game->OnResuming();
  harness.Frame(0.016);
  ASSERT_EQ(probe->updates.size(), 1u);
  EXPECT_NEAR(probe->updates[0], 0.016, 1e-9);
}

// Goes through Escape without a world, then pausing, holding the key and resuming with one. Each
// press is followed by a frame, since the game acts on the key when it ticks.
TEST(Game, EscapePausesAndResumesOnlyWithAWorld) {
  GameHarness harness(R"({"timeScale":1,"maxElapsed":0.1})");
  harness.StartAndInitialize();
  Game& game = *harness.game;

  RaisedEvents().clear();
  PressKey(platform::vk::Escape);
  harness.Frame(0.01);
  ReleaseKey(platform::vk::Escape);
  harness.Frame(0.01);
  EXPECT_TRUE(RaisedEvents().empty()) << "Escape without a world raised something";

  auto owned = std::make_unique<CountingWorld>(harness.folder.path() / "Saves");
  // The plain pointer is taken before ownership moves to the game, and is good for as long as the
  // game keeps this world.
  CountingWorld* world = owned.get();
  game.ReplaceWorld(std::move(owned));
  world->Resume();
  harness.Frame(0.02);
  EXPECT_EQ(world->updates, 1);
  EXPECT_NEAR(world->lastElapsed, 0.02, 1e-9);

  PressKey(platform::vk::Escape);
  harness.Frame(0.01);
  // Nothing cleared the log since the press without a world, so this also shows that loading and
  // resuming the world raised none of the logged events.
  EXPECT_EQ(RaisedEvents(), (std::vector<std::string>{"4", "16 game_paused", "24"}));
  EXPECT_FALSE(world->IsRunning());
  EXPECT_EQ(world->updates, 1) << "a world paused by Escape was updated in the same frame";

  harness.Frame(0.01);  // still held: no new press
  EXPECT_EQ(RaisedEvents().size(), 3u);
  EXPECT_EQ(world->updates, 1);

  ReleaseKey(platform::vk::Escape);
  harness.Frame(0.01);
  // Cleared after the release and its frame, so that only the events of the second press are
  // compared.
  RaisedEvents().clear();
  PressKey(platform::vk::Escape);
  harness.Frame(0.01);
  ReleaseKey(platform::vk::Escape);
  EXPECT_EQ(RaisedEvents(), (std::vector<std::string>{"5", "16 HUD", "23"}));
  EXPECT_TRUE(world->IsRunning());
  // The count goes from 1 to 2: the frame that resumes the world also updates it, while the frame
  // that paused it did not.
  EXPECT_EQ(world->updates, 2);
  EXPECT_TRUE(harness.window.relativeMouseMode());
}

TEST(Game, MinimisingAtTheMenusPausesNothing) {
  GameHarness harness(R"({"timeScale":1,"maxElapsed":0.1})");
  harness.StartAndInitialize();
  RaisedEvents().clear();
  harness.game->OnSuspending();
  harness.game->OnResuming();
  EXPECT_EQ(RaisedEvents(), (std::vector<std::string>{"4", "5"}));  // raised, but no menu changes
}

// The world is gone as soon as Raise returns, with no frame in between.
TEST(Game, CloseWorldEventDeletesTheWorld) {
  GameHarness harness;
  harness.StartAndInitialize();
  harness.game->ReplaceWorld(std::make_unique<CountingWorld>(harness.folder.path() / "Saves"));
  EventBus::Raise<>(7);
  EXPECT_EQ(harness.game->GetWorld(), nullptr);
}

// The change of size has to resize the existing buffers once and create one new depth texture, all
// before the next frame. That frame then has to draw with the new viewport, and the GUI has to
// know the new width.
TEST(Game, ResizingRebuildsTheViewsAtTheNewSize) {
  GameHarness harness(R"({"timeScale":1,"maxElapsed":0.1})");
  harness.StartAndInitialize(800, 600);
  platform::gfx::NullDevice& device = harness.LastDevice();
  device.ClearCalls();
  RaisedEvents().clear();

  harness.game->OnWindowSizeChanged(harness.window, 1280, 720);
  EXPECT_EQ(RaisedEvents(), (std::vector<std::string>{"9 1280x720"}));
  EXPECT_EQ(device.CallsNamed("ResizeBuffers").size(), 1u);
  const std::vector<std::string> textures = device.CallsNamed("CreateTexture2D");
  ASSERT_EQ(textures.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // and leaves open what the device reports after the arrow.
  EXPECT_EQ(textures[0].rfind("CreateTexture2D(1280x720, D24_UNORM_S8_UINT, depthStencil) -> ", 0), 0u)
      << textures[0];
  harness.Frame(0.01);
  EXPECT_EQ(SizeOf(device.CurrentViewport()), "1280x720");
  EXPECT_EQ(harness.game->GetGuiSystem()->GetScreenWidth(), 1280);
  // The text after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(device.Misuses().empty()) << device.Misuses().front();
}

TEST(Game, AZeroSizeMakesNoBuffersAndDrawsNothingUntilARealSize) {
  GameHarness harness(R"({"timeScale":1,"maxElapsed":0.1})");
  harness.StartAndInitialize(800, 600);
  platform::gfx::NullDevice& device = harness.LastDevice();
  device.ClearCalls();

  // A zero in either direction is enough, so 640x0 and 0x480 are tried beside 0x0. Each is
  // followed by a frame, to show that drawing is skipped too and not just the resize.
  for (const auto& [width, height] : {std::pair{0, 0}, std::pair{640, 0}, std::pair{0, 480}}) {
    harness.game->OnWindowSizeChanged(harness.window, width, height);
    harness.Frame(0.01);
  }
  EXPECT_TRUE(device.CallsNamed("CreateTexture2D").empty());
  EXPECT_TRUE(device.CallsNamed("ResizeBuffers").empty());
  EXPECT_TRUE(device.CallsNamed("ClearRenderTargetView").empty());
  EXPECT_TRUE(device.CallsNamed("Present").empty());

  // Drawing has to pick up again with the first real size, without the game being started anew.
  harness.game->OnWindowSizeChanged(harness.window, 1024, 768);
  harness.Frame(0.01);
  EXPECT_EQ(device.CallsNamed("Present").size(), 1u);
  EXPECT_EQ(SizeOf(device.CurrentViewport()), "1024x768");
  EXPECT_TRUE(device.Misuses().empty()) << device.Misuses().front();
}

// The loss can show itself in two places, when a frame is presented or when the buffers are
// resized. Both have to end in the same state: one new device, held by the game, the asset manager
// and the GUI alike.
TEST(Game, ALostDeviceIsRebuiltAndHandedToItsHolders) {
  for (const bool lostOnPresent : {true, false}) {
    GameHarness harness(R"({"timeScale":1,"maxElapsed":0.1})");
    harness.StartAndInitialize(800, 600);
    ASSERT_EQ(harness.devices.size(), 1u);
    // This shared pointer keeps the lost device alive after the game lets go of it, so its objects
    // and calls can still be examined.
    auto lost = harness.devices[0];

    if (lostOnPresent) {
      lost->FailNextPresentWith(platform::gfx::Result::DeviceLost);
      harness.Frame(0.01);
    } else {
      lost->FailNextResizeWith(platform::gfx::Result::DeviceLost);
      harness.game->OnWindowSizeChanged(harness.window, 1024, 768);
    }

    // The harness adds an entry for each device the game asks for, so two entries mean exactly one
    // rebuild.
    ASSERT_EQ(harness.devices.size(), 2u) << "no new device after the loss";
    auto rebuilt = harness.devices[1];
    EXPECT_EQ(harness.game->GetDevice(), rebuilt);
    EXPECT_EQ(AssetManager::Instance()->GetDevice(), rebuilt);
    EXPECT_EQ(harness.game->GetGuiSystem()->GetDevice(), rebuilt);
    EXPECT_EQ(harness.game->GetGuiSystem()->GetContext(), rebuilt->GetImmediateContext());
    EXPECT_TRUE(lost->LiveObjects().empty()) << "the lost device's objects were kept";

    // From here on, a call recorded by the lost device would mean that something still draws with
    // it.
    lost->ClearCalls();
    harness.Frame(0.01);
    EXPECT_TRUE(lost->Calls().empty()) << lost->Calls().front();
    EXPECT_EQ(rebuilt->CallsNamed("ClearRenderTargetView").size(), 1u);
    EXPECT_EQ(rebuilt->CallsNamed("Present").back().find("-> Ok") != std::string::npos, true);
    // When the loss came during the resize, the rebuilt device has to take the new size and not
    // the one from before.
    const std::string expectedSize = lostOnPresent ? "800x600" : "1024x768";
    EXPECT_EQ(SizeOf(rebuilt->CurrentViewport()), expectedSize);
    EXPECT_TRUE(lost->Misuses().empty()) << lost->Misuses().front();
    EXPECT_TRUE(rebuilt->Misuses().empty()) << rebuilt->Misuses().front();
  }
}

// Start alone is enough here: the instance is set before Initialize is called.
TEST(Game, InstanceIsTheInjectedGameWhileOneExists) {
  GameHarness harness;
  Game& game = harness.Start();
  EXPECT_EQ(&Game::Instance(), &game);
}

// Shutdown may be repeated, and the harness still destroys the game afterwards. The device is not
// released until then, so it can be asked for between the two calls.
TEST(Game, ShutdownDeletesTheWorldAndKeepsTheDevice) {
  GameHarness harness;
  harness.StartAndInitialize();
  harness.game->ReplaceWorld(std::make_unique<CountingWorld>(harness.folder.path() / "Saves"));
  harness.game->Shutdown();
  EXPECT_EQ(harness.game->GetWorld(), nullptr);
  EXPECT_NE(harness.game->GetDevice(), nullptr);
  harness.game->Shutdown();  // the second call finds nothing left to do
}

}  // namespace
