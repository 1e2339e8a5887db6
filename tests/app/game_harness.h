#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/game.h"
#include "platform/clock.h"
#include "platform/gfx/null_device.h"
#include "platform/scripted_window.h"

// A scratch working folder that removes itself.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes text to path() / relative, creating folders on the way.
  void Write(const std::filesystem::path& relative, const std::string& text) const;
  std::string Read(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
};

// A game on a manual clock and null devices in its own working folder.
class GameHarness {
 public:
  // gameJson: content of Config/Game/game.json; none leaves the file missing.
  explicit GameHarness(std::optional<std::string> gameJson = std::nullopt);
  ~GameHarness();

  Game& Start();
  // Start, then Initialize on the scripted window with its client size.
  Game& StartAndInitialize(int width = 800, int height = 600);
  // Destroys the game (which writes the configuration back).
  void Stop();

  // Advances the clock by `seconds` and ticks once.
  void Frame(double seconds);
  // Runs 1/60 s frames until the condition holds, however long the game's
  // threads take on this machine: ctest's time-out ends a wait that never
  // does.
  void FramesUntil(const std::function<bool()>& condition);

  std::string ReadGameJson() const { return folder.Read("Config/Game/game.json"); }
  platform::gfx::NullDevice& LastDevice() const { return *devices.back(); }

  TempFolder folder;
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(1'000'000'000);
  std::vector<std::shared_ptr<platform::gfx::NullDevice>> devices;
  // Passed to the game when set before Start.
  decltype(GameServices::createAssetFactory) createAssetFactory;
  // Passed to the game when set before Start; without it frames are not paced.
  FramePacer::Sleep sleep;
  platform::ScriptedWindow window;
  std::unique_ptr<Game> game;
};

// Events 4, 5, 9, 16, 23 and 24 as raised, in order, e.g. "4", "16 HUD", "9 800x600".
std::vector<std::string>& RaisedEvents();
