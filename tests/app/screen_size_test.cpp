// The built game on a screen of its own size, 1280 x 720 (smaller than the
// game's 1920 x 1080 window) or 1920 x 1080, with nine model sources it
// cannot use: what the player sees on the screen holds the whole window,
// the problem list inside its panel with its page line, and the Problems
// button; the keys page through the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/entry.h"
#include "tests/app/game_harness.h"
#include "tests/app/game_log.h"
#include "tests/app/game_process.h"
#include "tests/app/virtual_screen.h"
#include "tests/tools/converter/zev/converter_scene_support.h"
// After the scene toolkit: the X11 headers define macros (Bool) its names use.
#include "tests/app/play_session.h"
#include "tests/app/x_session.h"

#if defined(HAVE_X11) && defined(HAVE_XTEST)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#endif

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

#if defined(HAVE_X11) && defined(HAVE_XTEST)

// The shipped main menu in a window of the given size: the column of
// buttons (340 wide) and the panel (20 + 420) centred in a row; the panel
// 80% of the height, centred; its rows 400 wide with 10 pixels of padding,
// so a point 14 pixels into the panel lies on a row's background, left of
// its text. The Problems button stands at the column's foot, 16 pixels
// above the window's bottom edge, 48 high.
struct MenuPlaces {
  int panelX, panelTop, panelBottom, buttonX, buttonY;
};

MenuPlaces PlacesIn(int width, int height) {
  const int column = width / 2 - 780 / 2;
  return {column + 340 + 20 + 14, height / 10, height - height / 10, column + 32, height - 16 - 24};
}

constexpr int kProblemRow[3] = {71, 41, 36};  // 0.28 0.16 0.14
constexpr int kPageLine[3] = {51, 64, 89};    // 0.2 0.25 0.35
constexpr int kButton[3] = {51, 77, 128};     // 0.2 0.3 0.5

bool Is(unsigned long pixel, const int (&colour)[3]) { return NearColour(pixel, colour[0], colour[1], colour[2]); }

// One column of the screen, top to bottom, as the player sees it.
std::vector<unsigned long> ScreenColumn(Display* display, int x, int height) {
  std::vector<unsigned long> pixels;
  if (x < 0 || x >= DisplayWidth(display, DefaultScreen(display))) return pixels;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, 0, 1, static_cast<unsigned>(height), AllPlanes,
                            ZPixmap);
  if (image == nullptr) return pixels;
  for (int y = 0; y < height; ++y) pixels.push_back(XGetPixel(image, 0, y) & 0xFFFFFF);
  XDestroyImage(image);
  return pixels;
}

// The column's runs of problem rows ('p'), page line ('l') and anything
// else ('.'), each with the row it starts on: what a page looks like.
std::vector<std::pair<char, int>> Runs(const std::vector<unsigned long>& column) {
  std::vector<std::pair<char, int>> runs;
  for (int y = 0; y < static_cast<int>(column.size()); ++y) {
    const char kind = Is(column[y], kProblemRow) ? 'p' : Is(column[y], kPageLine) ? 'l' : '.';
    if (runs.empty() || runs.back().first != kind) runs.emplace_back(kind, y);
  }
  return runs;
}

// The window's place from the screen's origin, and its size.
struct Placed {
  int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Placed> PlacedOnScreen(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
  Placed placed{0, 0, attributes.width, attributes.height};
  Window child = 0;
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &placed.x, &placed.y, &child)) {
    return std::nullopt;
  }
  return placed;
}

// Nine sources, as a player met them: three drawings of lines only, three
// files that are no model, three quads whose textures lie in deep folders
// that are not there.
void AddNineProblemModels(const TempFolder& folder) {
  const fs::path models = folder.path() / "Assets" / "Models";
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    fs::copy_file(fs::path(TEST_SOURCE_DIR) / "../data/converter/columns.zev", models / ("columns_" + n + ".zev"));
    folder.Write("Assets/Models/notes_" + n + ".zev", "notes, not a model\n");
    const fs::path texture = "/nonexistent/home/player/Downloads/model packs/harbour scenery collection/textures/"
                             "ocean/water_surface_normal_map_" + n + ".png";
    ASSERT_TRUE(converter_test::WriteTexturedQuad((models / ("harbour_water_" + n + ".zev")).string(), "water",
                                                  ZevDouble3(1, 1, 1), texture.string()));
  }
}

class ScreenSize : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ScreenSize, TheWholeWindowWithTheProblemListIsOnTheScreenAndTheKeysPage) {
  const auto [width, height] = GetParam();
  VirtualScreen screen(width, height);
  if (!screen.started()) GTEST_SKIP() << screen.problem();
  Display* display = XOpenDisplay(screen.name().c_str());
  ASSERT_NE(display, nullptr) << screen.name();
  // Xlib's default handler ends the process on an error, which would leave the game running.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });

  TempFolder folder;
  fs::copy(PROJECT_DATA_DIR, folder.path(), fs::copy_options::recursive);
  ASSERT_NO_FATAL_FAILURE(AddNineProblemModels(folder));
  const fs::path frames = folder.path() / "frames.txt";
  GameProcess game(folder.path(), {"DISPLAY=" + screen.name(), "GAME_FRAME_LOG=" + frames.string()},
                   {"DISPLAY", "WAYLAND_DISPLAY", "GAME_FRAME_LOG"}, folder.path() / "stderr.txt",
                   folder.path() / "stdout.txt");
  ASSERT_TRUE(game.started());
  // Whether `seen` holds by the time the game has finished these frames
  // after reading every key sent so far: what a key changes is laid out and
  // drawn in the frame that reads it, and on the screen a few frames on.
  constexpr int kFramesToShowAChange = 10;
  const auto seenWithin = [&](std::uint64_t frame, const std::function<bool()>& seen) {
    game.WaitWhileRunning([&] { return seen() || FramesFinished(frames) >= frame; });
    return seen();
  };
  const auto shownAfterTheKeys = [&](const std::function<bool()>& seen) {
    return seenWithin(play_session::FrameReadingInput(display, frames) + kFramesToShowAChange, seen);
  };

  // The main menu is up once the Problems button is seen where the window
  // puts it; a window that does not fit the screen has it drawn, frame
  // after frame, where the player cannot see it. The menu is laid out anew
  // at the window's size within a few frames of the first.
  Window window = 0;
  std::optional<Placed> placed;
  MenuPlaces places{};
  const auto buttonSeen = [&] {
    if (window == 0) window = FindWindowByTitle(display, DefaultRootWindow(display), kWindowTitle);
    if (window == 0 || !(placed = PlacedOnScreen(display, window))) return false;
    places = PlacesIn(placed->width, placed->height);
    const std::vector<unsigned long> column = ScreenColumn(display, placed->x + places.buttonX, height);
    const int y = placed->y + places.buttonY;
    return y >= 0 && y < static_cast<int>(column.size()) && Is(column[y], kButton);
  };
  constexpr std::uint64_t kFramesToShowTheMenu = 60;
  const bool shown = seenWithin(kFramesToShowTheMenu, buttonSeen);
  ASSERT_NE(window, 0u) << "no window titled " << kWindowTitle;
  ASSERT_TRUE(placed.has_value());
  EXPECT_GE(placed->x, 0);
  EXPECT_GE(placed->y, 0);
  EXPECT_LE(placed->x + placed->width, width);
  EXPECT_LE(placed->y + placed->height, height);
  ASSERT_TRUE(shown) << "no Problems button on the screen; the window is " << placed->width << "x" << placed->height
                     << " at " << placed->x << "," << placed->y;

  // The list's rows and its page line lie inside the panel on the screen.
  const int panelX = placed->x + places.panelX;
  const int top = placed->y + places.panelTop, bottom = placed->y + places.panelBottom;
  const auto page = [&] { return Runs(ScreenColumn(display, panelX, height)); };
  const auto pageLineSeen = [&] {
    const auto runs = page();
    return std::any_of(runs.begin(), runs.end(), [](const auto& run) { return run.first == 'l'; });
  };
  ASSERT_TRUE(seenWithin(FramesFinished(frames) + kFramesToShowAChange, pageLineSeen)) << "no page line";
  const auto first = page();
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (first[i].first == '.') continue;
    const int end = i + 1 < first.size() ? first[i + 1].second : height;
    EXPECT_GE(first[i].second, top) << first[i].first;
    EXPECT_LE(end, bottom) << first[i].first;
  }
  EXPECT_TRUE(std::any_of(first.begin(), first.end(), [](const auto& run) { return run.first == 'p'; }));

  // Page Down shows another page, Home the first again, End another, Page
  // Up from there another again.
  MovePointer(display, window, 5, 5);
  const auto press = [&](KeySym key) {
    PressKey(display, key, true);
    std::this_thread::sleep_for(100ms);
    PressKey(display, key, false);
  };
  press(XK_Next);
  EXPECT_TRUE(shownAfterTheKeys([&] { return page() != first; })) << "Page Down changed nothing";
  press(XK_Home);
  EXPECT_TRUE(shownAfterTheKeys([&] { return page() == first; })) << "Home did not come back";
  press(XK_End);
  EXPECT_TRUE(shownAfterTheKeys([&] { return page() != first; })) << "End changed nothing";
  const auto last = page();
  press(XK_Prior);
  EXPECT_TRUE(shownAfterTheKeys([&] { return page() != last; })) << "Page Up changed nothing";

  SendWindowClose(display, window);
  EXPECT_EQ(game.WaitForExit(), 0);
  XCloseDisplay(display);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenSize, ::testing::Values(std::pair{1280, 720}, std::pair{1920, 1080}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

#endif

}  // namespace
