/*
 * Runs a game in isolation for tests: a scratch folder holds its configuration, null devices take
 * its drawing and a manual clock gives its time. Starting the game hands it these services, and
 * each frame moves the clock before it ticks the game once. The devices the game asks for are kept
 * in order, so a test can look at one after it was replaced. Raised events go to one log shared by
 * the whole process, which tests clear before the part they check.
 */
#include "tests/app/game_harness.h"

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/entry.h"
#include "core/event_bus.h"

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string and
  // holds the real folder name afterwards.
  std::string pattern = (fs::temp_directory_path() / "app-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The overload with an error code reports failure without throwing, as a destructor must not
  // throw.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TempFolder::Write(const fs::path& relative, const std::string& text) const {
  fs::create_directories((path_ / relative).parent_path());
  std::ofstream out(path_ / relative, std::ios::binary);
  out << text;
}

std::string TempFolder::Read(const fs::path& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The configuration files are written here because Start passes on only the folder's path. A test
// that changes them must do so before Start.
GameHarness::GameHarness(std::optional<std::string> gameJson)
    : window(platform::WindowDesc{kWindowTitle, kWindowClassName, 800, 600}) {
  fs::create_directories(folder.path() / "Config" / "Game" / "System");
  if (gameJson) folder.Write("Config/Game/game.json", *gameJson);
  folder.Write("Config/Game/System/GuiSystem.json", R"({"enabled":true,"updatePeriod":1})");
  RaisedEvents();  // listeners in place before the game raises anything
}

GameHarness::~GameHarness() { Stop(); }

Game& GameHarness::Start() {
  GameServices services;
  services.clock = clock;
  // The callback keeps a pointer to this harness, so the harness must outlive the game. A second
  // call, as after a lost device, appends a second entry, and LastDevice then returns that one.
  services.createDevice = [this] {
    devices.push_back(platform::gfx::CreateNullDevice());
    return devices.back();
  };
  services.createAssetFactory = createAssetFactory;
  services.sleep = sleep;
  services.workingFolder = folder.path();
  game = std::make_unique<Game>(std::move(services));
  return *game;
}

Game& GameHarness::StartAndInitialize(int width, int height) {
  Start();
  window.SetClientSize(width, height);
  game->Initialize(window, width, height);
  return *game;
}

void GameHarness::Stop() { game.reset(); }

void GameHarness::Frame(double seconds) {
  // Rounds to whole ticks instead of cutting off: at 10,000,000 ticks a second, a frame of 1/60 s
  // advances 166,667 ticks.
  clock->Advance(std::llround(seconds * platform::Clock::kTicksPerSecond));
  game->Tick();
}

void GameHarness::FramesUntil(const std::function<bool()>& condition) {
  // The condition is tested before the first frame, so one that already holds runs no frame at
  // all.
  while (!condition()) {
    Frame(1.0 / 60.0);
    // The game's threads get the processor between frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<std::string>& RaisedEvents() {
  // The static initialiser runs once, so later calls and later harnesses add no second set of
  // listeners. The vector is never deleted, because the listeners keep its pointer for the rest of
  // the process.
  static std::vector<std::string>* const events = [] {
    auto* log = new std::vector<std::string>();
    // A generated world is saved on its own thread, whose teardown raises 24.
    static std::mutex pushing;
    for (std::int32_t id : {4, 5, 23, 24}) {
      EventBus::AddListener<>(
          id,
          [log, id] {
            std::lock_guard lock(pushing);
            log->push_back(std::to_string(id));
          },
          0, true);
    }
    EventBus::AddListener<std::string>(
        16,
        [log](std::string menu) {
          std::lock_guard lock(pushing);
          log->push_back("16 " + menu);
        },
        0, true);
    EventBus::AddListener<std::int32_t, std::int32_t>(
        9,
        [log](std::int32_t width, std::int32_t height) {
          std::lock_guard lock(pushing);
          log->push_back("9 " + std::to_string(width) + "x" + std::to_string(height));
        },
        0, true);
    return log;
  }();
  return *events;
}
