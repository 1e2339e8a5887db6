// A close or a click that reaches the window at any frame of start-up or of
// the main menu is acted on: the close ends the program, a click on New World
// starts a new world. The messages go in through the window, frame by frame,
// and the real message loop takes them, as with a player at the desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/entry.h"
#include "app/game.h"
#include "app/window_procedure.h"
#include "gui/gui_element.h"
#include "gui/gui_system.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "tests/app/game_harness.h"

#ifdef HAVE_X11
#include <SDL.h>
#include <SDL_syswm.h>

#include "tests/app/sdl_window_wrapper.h"
#include "tests/app/x_session.h"
#endif

namespace fs = std::filesystem;

namespace startup_input {

using platform::Message;
using platform::MessageKind;

// The size the window reports before the desktop has maximised it, and the
// size that then arrives; the game is set up at the first.
constexpr int kFirstWidth = 1024, kFirstHeight = 768;
constexpr int kWidth = 800, kHeight = 600;
// Frames -1 (queued before the game is initialised) to this one are tried.
constexpr int kLastFrame = 8;
// A click not taken within these frames never will be; the window is then closed.
constexpr int kFramesToTakeAClick = 10;

// A window that hands the loop, before the game's frame `n` (0 before the
// first), the messages scheduled for n.
class FrameWindow : public platform::ScriptedWindow {
 public:
  FrameWindow() : ScriptedWindow(platform::WindowDesc{kWindowTitle, kWindowClassName, kFirstWidth, kFirstHeight}) {
    SetClientSize(kFirstWidth, kFirstHeight);
  }

  void At(int frame, const Message& message) { scheduled_[frame].push_back(message); }
  // Checked before every message taken; a Close arrives once it holds.
  std::function<bool(int frames)> closeWhen;

  bool PeekMessage(Message& out) override {
    if (auto due = scheduled_.find(frames_); due != scheduled_.end()) {
      for (const Message& message : due->second) Post(message);
      scheduled_.erase(due);
    }
    if (!closeSent_ && closeWhen && closeWhen(frames_)) {
      closeSent_ = true;
      Post(Message{MessageKind::Close});
    }
    if (ScriptedWindow::PeekMessage(out)) return true;
    // The game ticks next; a New World's thread gets the processor meanwhile.
    ++frames_;
    if (closeSent_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return false;
  }

 private:
  std::map<int, std::vector<Message>> scheduled_;
  int frames_ = 0;
  bool closeSent_ = false;
};

// The game with its shipped menus and scripts and a small world, in its own folder.
class StartupInput : public ::testing::Test {
 protected:
  static std::unique_ptr<GameHarness> MakeHarness() {
    auto harness = std::make_unique<GameHarness>(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})");
    const fs::path data = PROJECT_DATA_DIR;
    fs::copy(data / "Lua", harness->folder.path() / "Lua", fs::copy_options::recursive);
    fs::copy(data / "Assets", harness->folder.path() / "Assets", fs::copy_options::recursive);
    harness->folder.Write("Config/World/world.json", R"({"width":128,"regionWidth":64,"preSimulation":false})");
    harness->folder.Write("Config/World/System/TerrainSystem.json", R"({"enabled":true,"updatePeriod":1,"flat":true})");
    harness->createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device, const fs::path& folder) {
      return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), folder);
    };
    return harness;
  }

  // Starts the game as the program does: the window at its first size, the
  // game initialised on it, then the desktop's maximise (a size message)
  // waiting before the first frame with the messages scheduled.
  static void StartUp(GameHarness& harness, FrameWindow& window) {
    harness.Start();
    window.At(0, platform::MakeSizeMessage(platform::kSizeMaximized, kWidth, kHeight));
  }

  // Where New World lies once the menu is laid out at the final size.
  static std::pair<int, int> NewWorldCentre() {
    std::unique_ptr<GameHarness> harness = MakeHarness();
    Game& game = harness->StartAndInitialize(kWidth, kHeight);
    harness->Frame(1.0 / 60.0);
    const auto button = GUI::FindByID(game.GetGuiSystem()->GetDocument(), "new_world");
    if (!button || button->borderBox.width <= 0) return {-1, -1};
    const GUI::Rect& box = button->borderBox;
    return {box.x + box.width / 2, box.y + box.height / 2};
  }
};

std::string FrameLabel(int frame) {
  return frame < 0 ? "queued before the game was initialised" : "before frame " + std::to_string(frame);
}

TEST_F(StartupInput, ACloseAtAnyFrameOfStartUpAndTheMenuEndsTheProgram) {
  for (int frame = -1; frame <= kLastFrame; ++frame) {
    SCOPED_TRACE(FrameLabel(frame));
    std::unique_ptr<GameHarness> harness = MakeHarness();
    FrameWindow window;
    StartUp(*harness, window);
    if (frame < 0) window.Post(Message{MessageKind::Close});
    harness->game->Initialize(window, kFirstWidth, kFirstHeight);
    WindowProcedure procedure(*harness->game);
    window.closeWhen = [frame](int frames) { return frame >= 0 && frames == frame; };

    testing::internal::CaptureStdout();
    const int exitCode = RunMessageLoop(window, procedure, *harness->game, 0);
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(window.destroyed());
  }
}

struct ClickCase {
  const char* label;
  // The release waits for the next frame; otherwise move, press and release
  // all wait for the same one.
  bool releaseAFrameLater;
};

TEST_F(StartupInput, AClickOnNewWorldAtAnyFrameOfStartUpAndTheMenuStartsANewWorld) {
  const auto [x, y] = NewWorldCentre();
  ASSERT_GE(x, 0) << "the menu has no New World button";
  const ClickCase cases[] = {{"press and release before one frame", false},
                             {"release a frame after the press", true}};
  for (const ClickCase& test : cases) {
    for (int frame = -1; frame <= kLastFrame; ++frame) {
      SCOPED_TRACE(std::string(test.label) + ", " + FrameLabel(frame));
      std::unique_ptr<GameHarness> harness = MakeHarness();
      FrameWindow window;
      StartUp(*harness, window);
      const int at = std::max(frame, 0);
      const std::vector<Message> press = {platform::MakeMouseMessage(MessageKind::MouseMove, x, y),
                                          platform::MakeMouseMessage(MessageKind::LButtonDown, x, y)};
      const Message release = platform::MakeMouseMessage(MessageKind::LButtonUp, x, y);
      for (const Message& message : press) {
        if (frame < 0) window.Post(message);
        else window.At(at, message);
      }
      if (test.releaseAFrameLater) window.At(at + 1, release);
      else if (frame < 0) window.Post(release);
      else window.At(at, release);
      Game& game = *harness->game;
      game.Initialize(window, kFirstWidth, kFirstHeight);
      WindowProcedure procedure(game);
      // New World is taken once its generation begins (the loading screen
      // follows from the generation thread). Then, or once the click was
      // plainly lost, the window is closed, which stops the generation.
      bool begun = false;
      window.closeWhen = [&game, &begun, at](int frames) {
        begun = begun || game.IsGeneratingWorld();
        return begun || frames >= at + kFramesToTakeAClick;
      };

      testing::internal::CaptureStdout();
      const int exitCode = RunMessageLoop(window, procedure, game, 0);
      const std::string printed = testing::internal::GetCapturedStdout();

      EXPECT_TRUE(begun) << printed;
      EXPECT_EQ(exitCode, 0);
      EXPECT_TRUE(window.destroyed());
      harness->Stop();
    }
  }
}

#ifdef HAVE_X11

// The game's own window on the display. Before the game's frame `closeAt`
// the window is asked to close the way a window manager does, by
// WM_DELETE_WINDOW through the X server, and the frame waits until that
// request has reached the window's event queue.
class DesktopWindow : public SdlWindowWrapper {
 public:
  DesktopWindow(Display* display, int closeAt)
      : SdlWindowWrapper(platform::CreateSdlWindow(platform::WindowDesc{kWindowTitle, kWindowClassName, kWidth, kHeight})),
        display_(display),
        closeAt_(closeAt) {}

  bool closeArrived() const { return closeArrived_; }

  bool PeekMessage(platform::Message& out) override {
    if (frames_ == closeAt_ && !closeSent_) {
      closeSent_ = true;
      SendWindowClose(display_, XWindow());
      XSync(display_, False);
      while (!(closeArrived_ = HoldsClose())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (window_->PeekMessage(out)) return true;
    ++frames_;
    // A close that came and was not acted on: the loop is ended instead of left running.
    if (closeSent_ && frames_ > closeAt_ + kFramesToTakeAClick) PostQuitMessage(99);
    return false;
  }

 private:
  Display* display_;
  int closeAt_;
  int frames_ = 0;
  bool closeSent_ = false;
  bool closeArrived_ = false;
};

// The program's own start-up on the display: the game made, its window
// opened and maximised, the game initialised on it, then the loop; the
// close is sent by the X server at each frame of it.
TEST_F(StartupInput, AWindowManagersCloseAtAnyFrameOfStartUpAndTheMenuEndsTheProgram) {
  const char* name = std::getenv("DISPLAY");
  Display* display = name != nullptr && *name != '\0' ? XOpenDisplay(nullptr) : nullptr;
  if (display == nullptr) GTEST_SKIP() << "no X display";
  for (int frame = 0; frame <= kLastFrame; ++frame) {
    SCOPED_TRACE(FrameLabel(frame));
    std::unique_ptr<GameHarness> harness = MakeHarness();
    Game& game = harness->Start();
    DesktopWindow window(display, frame);
    WindowProcedure procedure(game);
    window.Show(platform::ShowCommand::Maximized);
    int width = 0, height = 0;
    window.GetClientSize(width, height);
    game.Initialize(window, width, height);

    testing::internal::CaptureStdout();
    const int exitCode = RunMessageLoop(window, procedure, game, 0);
    testing::internal::GetCapturedStdout();

    EXPECT_TRUE(window.closeArrived());
    EXPECT_EQ(exitCode, 0);
    harness->Stop();
  }
  XCloseDisplay(display);
}

#endif

}  // namespace startup_input
