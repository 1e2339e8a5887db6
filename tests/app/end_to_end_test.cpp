// Runs the built game binary in a scratch working folder made from data/.
// Needs a display (xvfb-run is enough); skipped without one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/entry.h"
#include "tests/app/game_harness.h"
#include "tests/app/game_process.h"
#include "tests/app/x_session.h"

#ifdef HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* const kAcceptanceConfig =
    R"({"keyBindings":[{"key":87,"action":1},{"key":"38","action":1}],"profile":"True","timeScale":"fast"})";

bool HaveDisplay() { return std::getenv("DISPLAY") != nullptr && *std::getenv("DISPLAY") != '\0'; }

void PrepareWorkingFolder(const TempFolder& folder) {
  fs::copy(PROJECT_DATA_DIR, folder.path(), fs::copy_options::recursive);
  folder.Write("Config/Game/game.json", kAcceptanceConfig);
}

TEST(EndToEnd, ARunClosedByTheQuitHookExitsWithZeroAndRewritesTheSettings) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TempFolder folder;
  PrepareWorkingFolder(folder);
  GameProcess game(folder.path(), {"GAME_QUIT_AFTER_FRAMES=10"});
  ASSERT_TRUE(game.started());
  EXPECT_EQ(game.WaitForExit(120s), 0);
  EXPECT_EQ(folder.Read("Config/Game/game.json"), R"({"keyBindings":[{"action":1,"key":38}],"profile":"True","timeScale":"fast"})");
}

// A virtual display has no vertical blank to wait for: the frames are paced
// to 60 per second all the same, so 240 of them take four seconds.
TEST(EndToEnd, FramesArePacedToSixtyPerSecondWhenTheSwapDoesNotWait) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TempFolder folder;
  fs::copy(PROJECT_DATA_DIR, folder.path(), fs::copy_options::recursive);
  const auto start = std::chrono::steady_clock::now();
  GameProcess game(folder.path(), {"GAME_QUIT_AFTER_FRAMES=240"});
  ASSERT_TRUE(game.started());
  EXPECT_EQ(game.WaitForExit(120s), 0);
  const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(took, 3.9) << "240 frames took " << took << " s";
}

TEST(EndToEnd, StartUpFailuresPrintOneLineAndExitWithOne) {
  TempFolder scratch;
  const fs::path log = scratch.path() / "stderr.txt";
  {
    const fs::path missing = scratch.path() / "missing";
    GameProcess game(missing, {}, {}, log);
    ASSERT_TRUE(game.started());
    EXPECT_EQ(game.WaitForExit(60s), 1);
    EXPECT_EQ(scratch.Read("stderr.txt"), "working folder not found: " + missing.string() + "\n");
  }
  {
    TempFolder folder;
    PrepareWorkingFolder(folder);
    GameProcess game(folder.path(), {}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"}, log);
    ASSERT_TRUE(game.started());
    EXPECT_EQ(game.WaitForExit(60s), 1);
    const std::string printed = scratch.Read("stderr.txt");
    EXPECT_EQ(printed.rfind("cannot open the window: ", 0), 0u) << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    // Nothing started, so the player's file is untouched.
    EXPECT_EQ(folder.Read("Config/Game/game.json"), kAcceptanceConfig);
  }
}

#ifdef HAVE_X11

template <typename Place>
std::optional<unsigned long> PixelAt(Display* display, Window window, Place place) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return {};
  const auto [x, y] = place(attributes.width, attributes.height);
  return PixelAt(display, window, x, y);
}

std::optional<unsigned long> CentrePixel(Display* display, Window window) {
  return PixelAt(display, window, [](int width, int height) { return std::pair{width / 2, height / 2}; });
}

// The shipped main menu: the column of buttons (340 wide) and the panel (20
// + 420) centred in a row; the column's 514 pixels of content (title 70,
// four buttons of 6 + 48 + 6, the status and world problem lines 72 high
// and the settings problem line 60, room for their wrapped lines) centred
// in its height. New World's
// border box is 304 x 48, centred in the column, under the title and 6
// pixels of margin. The point is inside it, left of its centred caption.
std::pair<int, int> InsideNewWorld(int width, int height) {
  const int column = width / 2 - 780 / 2;
  const int top = height / 2 - 514 / 2 + 70 + 6;
  return {column + 18 + 14, top + 24};
}

TEST(EndToEnd, TheMainMenuIsDrawnAtStart) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) GTEST_SKIP() << "cannot connect to the display";
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  TempFolder folder;
  fs::copy(PROJECT_DATA_DIR, folder.path(), fs::copy_options::recursive);
  GameProcess game(folder.path(), {});
  ASSERT_TRUE(game.started());

  Window window = 0;
  std::optional<unsigned long> pixel;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (window == 0) window = FindWindowByTitle(display, DefaultRootWindow(display), kWindowTitle);
    if (window != 0) {
      pixel = PixelAt(display, window, InsideNewWorld);
      // The New World box's background colour, 0.2 0.3 0.5.
      if (pixel && NearColour(*pixel, 51, 77, 128)) break;
    }
    std::this_thread::sleep_for(50ms);
  }
  XCloseDisplay(display);
  ASSERT_NE(window, 0u) << "no window titled " << kWindowTitle;
  ASSERT_TRUE(pixel.has_value()) << "the window's pixels could not be read";
  EXPECT_TRUE(NearColour(*pixel, 51, 77, 128)) << std::hex << *pixel;
}

TEST(EndToEnd, TheWindowShowsTheClearColourAndClosingItExitsWithZero) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) GTEST_SKIP() << "cannot connect to the display";
  // Xlib's default handler ends the process on an error (a window gone
  // between two calls), which would leave the game running.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  TempFolder folder;
  PrepareWorkingFolder(folder);
  // Without the interface script no menu covers the cleared frame.
  fs::remove(folder.path() / "Lua" / "main.lua");
  GameProcess game(folder.path(), {});
  ASSERT_TRUE(game.started());

  Window window = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  std::optional<unsigned long> pixel;
  while (std::chrono::steady_clock::now() < deadline) {
    if (window == 0) window = FindWindowByTitle(display, DefaultRootWindow(display), kWindowTitle);
    if (window != 0) {
      pixel = CentrePixel(display, window);
      if (pixel == 0x6495EDu) break;
    }
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(window, 0u) << "no window titled " << kWindowTitle;
  ASSERT_TRUE(pixel.has_value()) << "the window's pixels could not be read";
  EXPECT_EQ(*pixel, 0x6495EDu) << std::hex << *pixel;

  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) != 0) {
    EXPECT_STREQ(hint.res_class, kWindowClassName);
    XFree(hint.res_name);
    XFree(hint.res_class);
  }

  SendWindowClose(display, window);
  XCloseDisplay(display);

  EXPECT_EQ(game.WaitForExit(60s), 0);
  EXPECT_EQ(folder.Read("Config/Game/game.json"),
            R"({"keyBindings":[{"action":1,"key":38}],"profile":"True","timeScale":"fast"})");
}

#endif

}  // namespace
