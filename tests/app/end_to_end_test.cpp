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
#include <fstream>
#include <iterator>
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
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* const kAcceptanceConfig =
    R"({"keyBindings":[{"key":87,"action":1},{"key":"38","action":1}],"profile":"True","timeScale":"fast"})";

void PrepareWorkingFolder(const TempFolder& folder) {
  fs::copy(PROJECT_DATA_DIR, folder.path(), fs::copy_options::recursive);
  folder.Write("Config/Game/game.json", kAcceptanceConfig);
}

TEST(EndToEnd, ARunClosedByTheQuitHookExitsWithZeroAndRewritesTheSettings) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  TempFolder folder;
  PrepareWorkingFolder(folder);
  const fs::path frames = folder.path() / "frames.txt";
  GameProcess game(folder.path(), {"GAME_QUIT_AFTER_FRAMES=10", "GAME_FRAME_LOG=" + frames.string()});
  ASSERT_TRUE(game.started());
  EXPECT_EQ(game.WaitForExit(), 0);
  EXPECT_EQ(folder.Read("Config/Game/game.json"), R"({"keyBindings":[{"action":1,"key":38}],"profile":"True","timeScale":"fast"})");
  // Each frame it finished, one a line.
  EXPECT_EQ(folder.Read("frames.txt"), "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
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
  EXPECT_EQ(game.WaitForExit(), 0);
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
    EXPECT_EQ(game.WaitForExit(), 1);
    EXPECT_EQ(scratch.Read("stderr.txt"), "working folder not found: " + missing.string() + "\n");
  }
  {
    TempFolder folder;
    PrepareWorkingFolder(folder);
    GameProcess game(folder.path(), {}, {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"}, log);
    ASSERT_TRUE(game.started());
    EXPECT_EQ(game.WaitForExit(), 1);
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
  game.WaitWhileRunning([&] {
    if (window == 0) window = FindWindowByTitle(display, DefaultRootWindow(display), kWindowTitle);
    if (window == 0) return false;
    pixel = PixelAt(display, window, InsideNewWorld);
    // The New World box's background colour, 0.2 0.3 0.5.
    return pixel && NearColour(*pixel, 51, 77, 128);
  });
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
  std::optional<unsigned long> pixel;
  game.WaitWhileRunning([&] {
    if (window == 0) window = FindWindowByTitle(display, DefaultRootWindow(display), kWindowTitle);
    if (window == 0) return false;
    pixel = CentrePixel(display, window);
    return pixel == 0x6495EDu;
  });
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

  EXPECT_EQ(game.WaitForExit(), 0);
  EXPECT_EQ(folder.Read("Config/Game/game.json"),
            R"({"keyBindings":[{"action":1,"key":38}],"profile":"True","timeScale":"fast"})");
}


#ifdef HAVE_XTEST

// The game's top-level windows that take a window manager's close, in the
// order they were made: a desktop or test client that finds "the game" by
// its process id may pick any of them.
std::vector<Window> ClosableWindowsOf(Display* display, pid_t pid) {
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
  const Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
  std::vector<Window> found;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return found;
  for (unsigned int i = 0; i < count; ++i) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    bool ours = false;
    if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data != nullptr) {
      ours = format == 32 && items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
      XFree(data);
    }
    Atom* protocols = nullptr;
    int protocolCount = 0;
    bool takesClose = false;
    if (ours && XGetWMProtocols(display, children[i], &protocols, &protocolCount) != 0) {
      takesClose = std::find(protocols, protocols + protocolCount, deleteAtom) != protocols + protocolCount;
      XFree(protocols);
    }
    if (takesClose) found.push_back(children[i]);
  }
  if (children != nullptr) XFree(children);
  std::sort(found.begin(), found.end());
  return found;
}

std::string Describe(Display* display, Window window) {
  std::string text = "window " + std::to_string(window);
  char* name = nullptr;
  if (XFetchName(display, window, &name) != 0 && name != nullptr) {
    text += " \"" + std::string(name) + "\"";
    XFree(name);
  }
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) != 0) {
    text += " class " + std::string(hint.res_class);
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  return text;
}

size_t CountInFile(const fs::path& file, const std::string& text) {
  std::ifstream in(file, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t count = 0;
  for (size_t at = content.find(text); at != std::string::npos; at = content.find(text, at + text.size())) ++count;
  return count;
}

bool WaitForLine(GameProcess& game, const fs::path& file, const std::string& text) {
  return game.WaitWhileRunning([&] { return CountInFile(file, text) > 0; });
}

// Every window of the process that says it takes WM_DELETE_WINDOW (the
// titled one and the graphics context's hidden one, and any the libraries
// underneath make) is asked once, in a fresh game each time, at the menu and
// in a new world: each close ends the game, a world's after saving it.
TEST(EndToEnd, AWindowManagersCloseToAnyWindowOfTheGameEndsItAtTheMenuAndInAWorld) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) GTEST_SKIP() << "cannot connect to the display";
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  for (const bool inWorld : {false, true}) {
    size_t windowCount = 1;
    for (size_t which = 0; which < windowCount; ++which) {
      SCOPED_TRACE((inWorld ? "in a new world, window " : "at the menu, window ") + std::to_string(which));
      TempFolder folder;
      PrepareWorkingFolder(folder);
      const fs::path out = folder.path() / "stdout.txt";
      GameProcess game(folder.path(), {}, {}, {}, out);
      ASSERT_TRUE(game.started());
      ASSERT_TRUE(WaitForLine(game, out, "[gui] menu main"));
      const Window titled = FindWindowByTitle(display, DefaultRootWindow(display), kWindowTitle);
      ASSERT_NE(titled, 0u);
      if (inWorld) {
        // Clicked once New World is on the screen, where the pointer can
        // reach it; the pointer is moved off it first, which would light it up.
        MovePointer(display, DefaultRootWindow(display), 0, 0);
        ASSERT_TRUE(game.WaitWhileRunning([&] {
          const auto pixel = PixelAt(display, titled, InsideNewWorld);
          return pixel && NearColour(*pixel, 51, 77, 128);
        }));
        XWindowAttributes attributes{};
        ASSERT_NE(XGetWindowAttributes(display, titled, &attributes), 0);
        const auto [x, y] = InsideNewWorld(attributes.width, attributes.height);
        ClickLeft(display, titled, x, y);
        ASSERT_TRUE(WaitForLine(game, out, "[gui] menu HUD"));
      }
      const std::vector<Window> windows = ClosableWindowsOf(display, game.pid());
      ASSERT_FALSE(windows.empty()) << "no window of the game takes WM_DELETE_WINDOW";
      EXPECT_NE(std::find(windows.begin(), windows.end(), titled), windows.end());
      windowCount = windows.size();
      ASSERT_LT(which, windowCount);
      const size_t savedBefore = CountInFile(out, "[game] world saved");
      SCOPED_TRACE(Describe(display, windows[which]));
      SendWindowClose(display, windows[which]);
      EXPECT_EQ(game.WaitForExit(), 0);
      if (inWorld) {
        EXPECT_GT(CountInFile(out, "[game] world saved"), savedBefore);
      }
    }
  }
  XCloseDisplay(display);
}

#endif

#endif

}  // namespace
