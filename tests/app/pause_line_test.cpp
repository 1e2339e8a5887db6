// The pause menu writes where the player stands, one line a pause, also
// when the game is asked to pause again while paused (a window minimised
// from the pause menu).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "app/window_procedure.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "platform/message.h"
#include "platform/virtual_keys.h"
#include "tests/app/game_harness.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Whether the player's position has been reported since the flag was
// cleared; the pause menu prints the last one.
std::atomic<bool>& PositionReported() {
  static std::atomic<bool>* const reported = [] {
    auto* flag = new std::atomic<bool>(false);
    EventBus::AddListener<std::string, std::string>(
        event_id::DiagnosticValue,
        [flag](std::string name, std::string) {
          if (name == "Position") *flag = true;
        },
        0, true);
    return flag;
  }();
  return *reported;
}

TEST(PauseLine, OneEscapeWritesOnePausedAtLineAndAMinimisedPauseMenuNoSecond) {
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
  const fs::path data = PROJECT_DATA_DIR;
  fs::copy(data / "Lua", harness.folder.path() / "Lua", fs::copy_options::recursive);
  fs::copy(data / "Assets", harness.folder.path() / "Assets", fs::copy_options::recursive);
  fs::copy(data / "Config" / "World", harness.folder.path() / "Config" / "World", fs::copy_options::recursive);
  harness.folder.Write("Config/World/world.json", R"({"width":128,"regionWidth":64,"preSimulation":false})");
  Game& game = harness.StartAndInitialize(800, 600);
  WindowProcedure procedure(game);
  const auto send = [&](const platform::Message& message) {
    procedure.Handle(harness.window, message);
    harness.Frame(1.0 / 60.0);
  };
  const auto pressEscape = [&] {
    send(platform::MakeKeyMessage(platform::MessageKind::KeyDown, platform::vk::Escape, false, false));
    send(platform::MakeKeyMessage(platform::MessageKind::KeyUp, platform::vk::Escape, false, false));
    harness.Frame(1.0 / 60.0);
  };

  EventBus::Raise<std::string, std::string, JsonParser>(event_id::NewWorld, "World 1", "7", JsonParser("{}"));
  harness.FramesUntil([&] { return game.GetWorld() && game.GetWorld()->IsRunning(); });
  PositionReported() = false;
  harness.FramesUntil([] { return PositionReported().load(); });

  testing::internal::CaptureStdout();
  pressEscape();
  const bool pausedByEscape = !game.GetWorld()->IsRunning();
  // Minimised while the pause menu is open, then restored: the window's
  // own pause and resume.
  send(platform::MakeSizeMessage(platform::kSizeMinimized, 0, 0));
  const bool pausedWhileMinimised = !game.GetWorld()->IsRunning();
  send(platform::MakeSizeMessage(platform::kSizeRestored, 800, 600));
  harness.Frame(1.0 / 60.0);
  const bool runningAgain = game.GetWorld()->IsRunning();
  // A second Escape is a second pause.
  pressEscape();
  const bool pausedAgain = !game.GetWorld()->IsRunning();
  const std::string printed = testing::internal::GetCapturedStdout();

  EXPECT_TRUE(pausedByEscape);
  EXPECT_TRUE(pausedWhileMinimised);
  EXPECT_TRUE(runningAgain);
  EXPECT_TRUE(pausedAgain);
  EXPECT_EQ(CountOf(printed, "[gui] paused at ("), 2u) << printed;
  const std::size_t first = printed.find("[gui] paused at (");
  const std::size_t resumed = printed.find("[gui] menu HUD\n");
  ASSERT_NE(resumed, std::string::npos) << printed;
  EXPECT_LT(first, resumed) << printed;
  EXPECT_EQ(CountOf(printed.substr(0, resumed), "[gui] paused at ("), 1u) << printed;
  harness.Stop();
}

}  // namespace
