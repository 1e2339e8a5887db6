#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_pacer.h"
#include "app/frame_timer.h"
#include "app/input_bindings.h"
#include "app/press_latch.h"
#include "app/window_procedure.h"
#include "core/json_parser.h"
#include "platform/clock.h"
#include "platform/gfx/device.h"
#include "platform/gfxkit/asset_objects.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/window.h"

struct lua_State;
class SystemManager;
class World;
namespace GUI {
class GuiSystem;
}

// What the game is built on. Game::Instance() uses the steady clock, the
// OpenGL device and the process's working directory; tests inject their own.
struct GameServices {
  std::shared_ptr<platform::Clock> clock;
  std::function<std::shared_ptr<platform::gfx::Device>()> createDevice;
  // Makes the asset objects (textures, fonts, effects) for a new device, with
  // the shader folder; without it the asset manager loads none.
  std::function<std::shared_ptr<platform::gfx::AssetFactory>(std::shared_ptr<platform::gfx::Device>,
                                                             const std::filesystem::path&)>
      createAssetFactory;
  // Root of "Config", "Assets", "Saves" and the script folder; empty means
  // the working directory.
  std::filesystem::path workingFolder;
  // Waits between frames, so that frames are paced to 60 per second where
  // presenting does not wait for the display; without it frames run unpaced.
  FramePacer::Sleep sleep;
};

// Mouse motion gathered by the window procedure until the player system reads it.
struct MouseMovement {
  float x = 0;
  float y = 0;
};

// The one object that owns the running program: configuration and bindings,
// frame timer, device and window-size resources, game-level systems (the
// GUI), the current world and the script state.
class Game : public WindowTarget {
 public:
  static constexpr int kDefaultWidth = 1920;
  static constexpr int kDefaultHeight = 1080;
  static constexpr float kClearColor[4] = {100.0f / 255.0f, 149.0f / 255.0f, 237.0f / 255.0f, 1.0f};

  // The process's game, constructed on first use. While a game built from
  // injected services exists, that one is returned instead.
  static Game& Instance();

  // Reads the configuration, starts the script host, reads the bindings,
  // loads the game assets, creates the device and registers the event handlers.
  explicit Game(GameServices services);
  // Writes the configuration back, then releases everything.
  ~Game() override;

  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  void GetDefaultSize(int& width, int& height) const override;
  void Initialize(platform::Window& window, int width, int height);
  // Measures the elapsed time and runs exactly one frame, then waits out
  // the rest of the frame's sixtieth of a second where presenting did not.
  void Tick();
  void Shutdown() override;
  void OnWindowSizeChanged(platform::Window& window, int width, int height) override;
  void OnSuspending() override;
  void OnResuming() override;

  // Null before Initialize.
  GUI::GuiSystem* GetGuiSystem() const;
  SystemManager* GetSystemManager() const { return systemManager_.get(); }

  std::filesystem::path GetConfigPath() const;
  std::filesystem::path GetRootDirectory() const;
  BindingMap& GetKeyBindings() { return keyBindings_; }
  BindingMap& GetMouseBindings() { return mouseBindings_; }

  // The current world (null while none exists). ReplaceWorld makes `next`
  // current and only then deletes the previous one, which saves it.
  World* GetWorld() const { return world_.get(); }
  void ReplaceWorld(std::unique_ptr<World> next);

  // World control (app/world_control.cpp). Worlds live in GetSavesFolder() / name.
  // Loads the saved world `name` (empty: the one named by "CurrentWorld");
  // false, with the reason shown, when nothing was loaded.
  bool LoadWorld(const std::string& name);
  // Closes the current world, then generates, saves and loads a new one;
  // generation runs on the "World_Generation" thread.
  void NewWorld(const std::string& name, std::int32_t seed, std::map<std::string, JsonParser> settings);
  void OnNewWorldEvent(const std::string& name, const std::string& seedText, const JsonParser& settings);
  // True from NewWorld until the generated world has been handed back.
  bool IsGeneratingWorld() const { return generating_; }
  // True from a world's load until the frames behind the loading screen
  // have made what its first frames draw; the world then resumes.
  bool IsPreparingWorld() const { return preparingView_; }
  // True while a closed world is saved on the "World_Saving" thread; the
  // frames meanwhile draw the saving screen.
  bool IsSavingWorld() const { return saving_; }
  // Asked by the message loop before the window closes: starts saving the
  // open world (or cancels a generation) and says whether closing must wait
  // for that; the loop keeps drawing frames until it returns false.
  bool DeferQuit();
  // Whether the last save of a world did not complete (its last whole save
  // stays on disk): the game then ends with kNotSavedExitCode.
  bool LastSaveFailed() const { return lastSaveFailed_; }
  static constexpr int kNotSavedExitCode = 2;
  std::filesystem::path GetSavesFolder() const;
  const JsonParser& GetConfig() const { return config_; }

  const std::shared_ptr<platform::gfx::Device>& GetDevice() const { return device_; }
  const std::shared_ptr<platform::gfx::DeviceContext>& GetContext() const { return context_; }
  platform::gfx::FeatureLevel GetFeatureLevel() const { return featureLevel_; }
  int GetOutputWidth() const { return outputWidth_; }
  int GetOutputHeight() const { return outputHeight_; }

  // Process-wide input state, shared with the player and GUI systems.
  static platform::Keyboard::State keyboardState;
  static platform::Mouse::State mouseState;
  static platform::KeyboardStateTracker keyTracker;
  static platform::MouseButtonStateTracker mouseButtonTracker;
  // Presses since the last frame, so a click shorter than a frame is seen.
  static PressLatch pressLatch;
  static MouseMovement mouseMovement;

 private:
  void Update();
  void CreateDevice();
  void CreateResources(platform::Window& window, int width, int height);
  void OnDeviceLost();
  void RegisterEventHandlers();
  void ReadKeyBindings();
  void ReadMouseBindings();
  void WriteConfig();

  void ResetInputState();
  void OnPause();
  void OnResume();
  void OnCloseWorld();
  // One frame's share of preparing a loaded world's view (see IsPreparingWorld).
  void PrepareWorldView();
  // Asks the generation thread to stop, waits for it and takes back what it made.
  void StopWorldGeneration();
  // Body of the "World_Generation" thread; reaches the game only through
  // work posted to the main thread.
  static void GenerateWorld(std::shared_ptr<Game*> self, std::filesystem::path savesFolder,
                            std::filesystem::path templateFolder, std::string name, std::int32_t seed,
                            std::map<std::string, JsonParser> settings);
  // The generation thread, done, hands back: its world saved whole and
  // kept (loaded unless stopped), or nothing kept; `failure` says why a
  // generation that was not stopped kept nothing.
  void OnWorldGenerated(const std::string& name, bool load, bool kept, const std::string& failure);
  // Hands the current world, paused, to the "World_Saving" thread, which
  // saves it whole (World::Save); the frames meanwhile draw the saving
  // screen. Saved, the world is closed and the main menu opens (unless
  // quitting); not saved, Close World gives it back paused, with the
  // reason, and quitting closes it unsaved.
  void SaveWorldInBackground();
  // Waits for a save started above and takes back its hand-over.
  void WaitForWorldSave();
  // The same, for a handler about to replace the world: whether the save
  // failed and gave the world back, which is then kept (and said so).
  bool KeptAfterItsSave();
  // Saves and closes the open world at once, on this thread, saying so on
  // the standard output, and why it failed on the standard error.
  void SaveAtShutdown();
  // Why a save failed, in the player's words, and what to do about it;
  // empty when it did not.
  struct SaveFailure {
    std::string reason;
    std::string remedy;
    bool Failed() const { return !reason.empty(); }
  };
  // The save's hand-over.
  void OnWorldSaved(const std::shared_ptr<std::unique_ptr<World>>& closing, const SaveFailure& failure);
  // Saves the world whole (World::Save).
  static SaveFailure SaveWhole(World& world);
  // Closes a world saved already, or one not to be saved: nothing more is
  // written.
  static void CloseUnsaved(std::unique_ptr<World>& world);
  // Notes the save's result for the exit code, and what a stop signal
  // during the game's end then says.
  void NoteSaveResult(bool saved);
  // The one line for a save that failed.
  static std::string NotSavedLine(const std::string& name, const SaveFailure& failure, bool staysOpen);
  // The saving screen's bar, moved a little every frame while a save runs.
  void AdvanceSavingBar(double seconds);
  void StartSavingFrames();
  void CountSavingFrame();
  // One line on standard output: how long the save took and how smoothly
  // the frames went on meanwhile.
  void ReportSavingFrames();
  // "CurrentWorld", written to "game.json" at once so Continue finds the
  // world after a crash.
  // Also into a file of the game's own, beside "game.json": a game.json the
  // player breaks by hand keeps the game's settings but loses this key.
  void RecordCurrentWorld(const std::string& name);
  std::filesystem::path GetLastWorldFile() const;
  // One line on the main menu about the world asked for.
  static void ShowWorldProblem(const std::string& line);
  // At start, before any world is made: removes the worlds a killed game
  // left unfinished and, when Continue named one, names the whole world
  // saved last instead.
  void RemoveUnfinishedWorlds();

  std::filesystem::path root_;
  std::filesystem::path configFile_;
  bool writeConfigBack_ = true;
  // What start-up found wrong with the game's files, one text a problem;
  // listed on the main menu once the GUI is up.
  std::vector<std::string> startupProblems_;
  // What was wrong with "game.json", one line for its own place on the main
  // menu. Empty when nothing.
  std::string settingsProblem_;
  // What start-up did with unfinished worlds, for the main menu's world
  // line. Empty when nothing.
  std::string startWorldLine_;
  std::function<std::shared_ptr<platform::gfx::Device>()> createDevice_;
  decltype(GameServices::createAssetFactory) createAssetFactory_;

  JsonParser config_;
  std::unique_ptr<SystemManager> systemManager_;
  BindingMap keyBindings_;
  BindingMap mouseBindings_;
  std::unique_ptr<World> world_;
  std::uint32_t generationThreadId_ = 0;
  // Main thread only. generating_: a generation runs or its hand-over is
  // pending; generationCancelled_: the world it makes is not to be loaded.
  bool generating_ = false;
  bool generationCancelled_ = false;
  // What "CurrentWorld" named before the world being generated.
  std::string previousWorld_;
  // Main thread only. saving_: a save runs or its hand-over is pending;
  // generationSaving_: the generation thread is saving its world.
  std::uint32_t savingThreadId_ = 0;
  bool saving_ = false;
  bool generationSaving_ = false;
  bool quitting_ = false;
  bool lastSaveFailed_ = false;
  bool preparingView_ = false;
  // The view was made whole; the next frame resumes the world.
  bool viewReady_ = false;
  // Frame time since the running save began.
  double savingSeconds_ = 0;
  // The frames drawn while a save runs, for the line printed when it ends.
  struct SavingFrames {
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point last;
    double longestSeconds = 0;
    int count = 0;
  } savingFrames_;
  std::shared_ptr<platform::Keyboard> keyboard_;
  std::shared_ptr<platform::Mouse> mouse_;
  std::optional<FrameTimer> frameTimer_;  // built once the configuration is read
  std::optional<FramePacer> framePacer_;  // when the services can sleep
  double timeScale_ = 0;
  double maxElapsed_ = 0;
  lua_State* scriptState_ = nullptr;
  platform::gfx::FeatureLevel featureLevel_ = platform::gfx::FeatureLevel::Level_11_0;

  std::shared_ptr<platform::gfx::Device> device_;
  std::shared_ptr<platform::gfx::DeviceContext> context_;
  std::shared_ptr<platform::gfx::SwapChain> swapChain_;
  std::shared_ptr<platform::gfx::RenderTargetView> renderTargetView_;
  std::shared_ptr<platform::gfx::DepthStencilView> depthStencilView_;

  // Last window given to Initialize or a size change; a lost device rebuilds
  // its swap chain on it.
  platform::Window* window_ = nullptr;
  int outputWidth_ = 0;
  int outputHeight_ = 0;

  // The event handlers are persistent and never removed; they reach the game
  // through this slot, which the destructor empties.
  std::shared_ptr<Game*> self_;
};
