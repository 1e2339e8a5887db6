#include "app/game.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/game_config.h"
#include "app/game_player_input.h"
#include "app/paths_in_game_folder.h"
#include "app/shipped_data_folder.h"
#include "assets/manager/asset_manager.h"
#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/main_thread_queue.h"
#include "core/player_input.h"
#include "core/system_manager.h"
#include "core/task_manager.h"
#include "gui/gui_system.h"
#include "gui/script_host.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "platform/virtual_keys.h"
#include "render/render_system.h"
#include "tools/converter/zev/zev_model_converter.h"
#include "world/world.h"

namespace gfx = platform::gfx;

platform::Keyboard::State Game::keyboardState;
platform::Mouse::State Game::mouseState;
platform::KeyboardStateTracker Game::keyTracker;
platform::MouseButtonStateTracker Game::mouseButtonTracker;
PressLatch Game::pressLatch;
MouseMovement Game::mouseMovement;

namespace {

// The game that Instance() hands out while one built from injected services
// exists; also set while the process's own game is being constructed, so a
// script that reaches for the game during start-up gets it, half built,
// instead of re-entering its construction.
std::atomic<Game*> currentGame{nullptr};

// The script API reaches the game through its slot, so a script running
// after the game is gone finds no bindings and no GUI.
ScriptServices ScriptServicesOf(const std::shared_ptr<Game*>& self, std::filesystem::path root,
                                std::filesystem::path configFolder) {
  ScriptServices services;
  services.gui = [self]() -> GUI::GuiSystem* { return *self ? (*self)->GetGuiSystem() : nullptr; };
  services.keyBindings = &(*self)->GetKeyBindings();
  services.mouseBindings = &(*self)->GetMouseBindings();
  services.rootDirectory = std::move(root);
  services.configFolder = std::move(configFolder);
  return services;
}

constexpr int kSwapChainBuffers = 2;

std::string MissingAssetsProblem(const std::filesystem::path& folder, const std::vector<std::string>& missing) {
  if (missing.empty()) return {};
  std::string line = "missing asset files in " + folder.string() + ":";
  for (std::size_t i = 0; i < missing.size(); ++i) line += (i == 0 ? " " : ", ") + missing[i];
  return line + "; what needs them is left out";
}

}  // namespace

Game& Game::Instance() {
  if (Game* game = currentGame.load()) return *game;
  static Game game(GameServices{
      platform::SteadyClock(), [] { return gfx::CreateOpenGLDevice(); },
      [](std::shared_ptr<gfx::Device> device, const std::filesystem::path& shaders) {
        return std::make_shared<gfx::DeviceAssetFactory>(std::move(device), shaders);
      },
      {}, [](std::chrono::nanoseconds wait) { std::this_thread::sleep_for(wait); }});
  return game;
}

Game::Game(GameServices services)
    : root_(std::move(services.workingFolder)),
      createDevice_(std::move(services.createDevice)),
      createAssetFactory_(std::move(services.createAssetFactory)),
      self_(std::make_shared<Game*>(this)) {
  Game* none = nullptr;
  currentGame.compare_exchange_strong(none, this);
  try {
    // First use registers this thread as the main thread, and a manager made
    // before the game outlives it.
    TaskManager::Instance();
    ResetInputState();
    // F2 toggles the render system's wireframe.
    world::RenderSystem::SetKeyTracker(&keyTracker);

    configFile_ = GetConfigPath() / "Game" / "game.json";
    GameConfigFile loaded = LoadGameConfig(configFile_);
    config_ = std::move(loaded.value);
    writeConfigBack_ = loaded.writeBack;
    settingsProblem_ = std::move(loaded.problem);

    const std::shared_ptr<platform::Clock> clock = services.clock;
    frameTimer_.emplace(std::move(services.clock));
    if (services.sleep) framePacer_.emplace(clock, std::move(services.sleep));

    ScriptHost::SetServices(ScriptServicesOf(self_, GetRootDirectory(), GetConfigPath()));
    ScriptHost::Start(scriptState_, root_ / ScriptFolderOf(config_));

    ReadKeyBindings();
    ReadMouseBindings();
    // After the bindings: it may write "game.json" back.
    RemoveUnfinishedWorlds();
    InstallGamePlayerInput(self_);

    // Model sources in "Assets/Models" are converted through the scene toolkit.
    // Its dumps of every material and node (hundreds of lines) go to a log
    // file in the game's folder, not among the lines a player reads.
    auto converter = std::make_shared<ZevModelConverter>(root_ / "Assets");
    converter->SetDumpOutput(OpenLogFile(root_ / kConverterLogFile));
    // A player's source in data/Assets/Models names its textures relative to
    // where it was written, not to this copy of it.
    if (const std::filesystem::path data = ShippedDataFolder(GetRootDirectory()); !data.empty()) {
      converter->SetSourceOrigin(GetRootDirectory(), data);
    }
    AssetManager::Instance()->SetModelConverter(std::move(converter));
    AssetManager::Instance()->LoadGameAssets(root_ / "Assets");
    if (std::string missing = MissingAssetsProblem(root_ / "Assets", AssetManager::Instance()->MissingGameAssetFiles());
        !missing.empty()) {
      DebugLog(missing);
      startupProblems_.push_back(std::move(missing));
    }
    // A source the start-up could not convert, or a texture it left out, is
    // named where the player looks; the asset manager has logged it once.
    for (std::string& problem : AssetManager::Instance()->GetModelSourceProblems()) {
      startupProblems_.push_back(std::move(problem));
    }
    CreateDevice();
    RegisterEventHandlers();

    if (config_.Get<bool>("profile")) TaskManager::Instance().EnableProfiling();
    timeScale_ = config_.Get<double>("timeScale");
    maxElapsed_ = config_.Get<double>("maxElapsed");
  } catch (...) {
    *self_ = nullptr;
    PlayerInput::Install(nullptr);
    ScriptHost::Stop(scriptState_);
    ScriptHost::SetServices({});
    Game* self = this;
    currentGame.compare_exchange_strong(self, nullptr);
    throw;
  }
}

Game::~Game() {
  quitting_ = true;
  StopWorldGeneration();
  WaitForWorldSave();
  *self_ = nullptr;
  PlayerInput::Install(nullptr);
  WriteConfig();
  depthStencilView_.reset();
  renderTargetView_.reset();
  swapChain_.reset();
  context_.reset();
  device_.reset();
  ScriptHost::Stop(scriptState_);
  ScriptHost::SetServices({});
  mouse_.reset();
  keyboard_.reset();
  world_.reset();
  mouseBindings_.clear();
  keyBindings_.clear();
  systemManager_.reset();
  Game* self = this;
  currentGame.compare_exchange_strong(self, nullptr);
}

void Game::ResetInputState() {
  keyboardState = {};
  mouseState = {};
  keyTracker.Reset();
  mouseButtonTracker.Reset();
  pressLatch.Reset();
  mouseMovement = {};
}

void Game::GetDefaultSize(int& width, int& height) const {
  width = kDefaultWidth;
  height = kDefaultHeight;
}

std::filesystem::path Game::GetConfigPath() const { return root_ / "Config"; }

std::filesystem::path Game::GetRootDirectory() const { return root_.empty() ? "./" : root_ / ""; }

GUI::GuiSystem* Game::GetGuiSystem() const {
  if (!systemManager_) return nullptr;
  return systemManager_->GetSystem<GUI::GuiSystem>("GuiSystem").get();
}

void Game::ReplaceWorld(std::unique_ptr<World> next) {
  std::unique_ptr<World> previous = std::move(world_);
  world_ = std::move(next);
  preparingView_ = false;
  previous.reset();
}

void Game::ReadKeyBindings() { keyBindings_ = ReadBindings(config_.Get("keyBindings"), "key"); }

void Game::ReadMouseBindings() { mouseBindings_ = ReadBindings(config_.Get("mouseBindings"), "button"); }

void Game::WriteConfig() {
  config_.Set<JsonParser>("keyBindings", WriteKeyBindings(keyBindings_));
  // A file that could not be parsed at start-up stays as the player left it;
  // the reason was logged then.
  if (!writeConfigBack_) return;
  SaveGameConfig(configFile_, config_);
}

void Game::CreateDevice() {
  context_.reset();
  device_.reset();
  device_ = createDevice_ ? createDevice_() : nullptr;
  if (!device_) throw std::runtime_error("no graphics device could be created");
  featureLevel_ = device_->GetFeatureLevel();
  context_ = device_->GetImmediateContext();
  // The preset shaders are read from "Assets" of the working folder.
  AssetManager::Instance()->SetDevice(
      device_, createAssetFactory_ ? createAssetFactory_(device_, root_ / "Assets") : nullptr);
  // A damaged installation still starts; the missing files were named above.
  try {
    AssetManager::Instance()->LoadEffects(context_);
  } catch (const std::exception& error) {
    if (startupProblems_.empty()) {
      startupProblems_.push_back(std::string("the preset effects could not be loaded: ") + error.what());
      DebugLog(startupProblems_.back());
    }
  }
}

void Game::Initialize(platform::Window& window, int width, int height) {
  window_ = &window;
  systemManager_ = std::make_unique<SystemManager>();
  auto gui = std::make_shared<GUI::GuiSystem>(GetConfigPath() / "Game" / "System" / "GuiSystem.json", device_,
                                              context_);
  systemManager_->AddSystem("GuiSystem", gui);
  gui->SetInput({&mouseState, &mouseButtonTracker, &keyTracker, [] {
                   mouseState.scrollWheelValue = 0;
                   if (platform::Mouse* mouse = platform::Mouse::Get()) mouse->ResetScrollWheelValue();
                 }});

  // Only one keyboard and one mouse may exist at a time.
  mouse_.reset();
  keyboard_.reset();
  keyboard_ = std::make_shared<platform::Keyboard>();
  mouse_ = std::make_shared<platform::Mouse>();
  mouse_->SetWindow(window);

  outputWidth_ = width;
  outputHeight_ = height;
  CreateResources(window, width, height);
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, width, height);
  EventBus::Raise<std::string>(event_id::OpenMenu, "main");
  EventBus::Raise<>(event_id::AfterResume);
  if (!startupProblems_.empty()) {
    // One argument a problem, its paths as the player finds them from the
    // game's folder; the log keeps them in full.
    std::vector<std::string> shown;
    for (const std::string& problem : startupProblems_) {
      shown.push_back(AsScriptText(PathsInGameFolder(problem, root_)));
    }
    EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "ShowStartupProblem", shown);
  }
  if (!settingsProblem_.empty()) {
    EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "ShowSettingsProblem",
                                                           std::vector<std::string>{AsScriptText(settingsProblem_)});
  }
  if (!startWorldLine_.empty()) ShowWorldProblem(PathsInGameFolder(startWorldLine_, root_));
}

void Game::CreateResources(platform::Window& window, int width, int height) {
  window_ = &window;
  context_->OMSetRenderTargets(nullptr, nullptr);
  renderTargetView_.reset();
  depthStencilView_.reset();
  context_->Flush();

  // A minimised window reports a zero size: there is nothing to draw into
  // until a real size arrives, and no zero-sized buffer is ever made.
  if (width <= 0 || height <= 0) return;

  if (swapChain_) {
    const gfx::Result result =
        swapChain_->ResizeBuffers(kSwapChainBuffers, width, height, gfx::Format::B8G8R8A8_UNORM);
    if (result == gfx::Result::DeviceLost) {
      OnDeviceLost();
      return;
    }
    if (result != gfx::Result::Ok) {
      throw std::runtime_error("cannot resize the swap chain to " + std::to_string(width) + "x" +
                               std::to_string(height));
    }
  } else {
    swapChain_ = device_->CreateSwapChain(window, width, height, gfx::Format::B8G8R8A8_UNORM, kSwapChainBuffers);
  }

  std::shared_ptr<gfx::Texture2D> backBuffer = swapChain_->GetBuffer(0);
  renderTargetView_ = device_->CreateRenderTargetView(*backBuffer);

  gfx::Texture2DDesc depthDesc;
  depthDesc.width = width;
  depthDesc.height = height;
  depthDesc.format = gfx::Format::D24_UNORM_S8_UINT;
  depthDesc.depthStencil = true;
  std::shared_ptr<gfx::Texture2D> depthBuffer = device_->CreateTexture2D(depthDesc);
  depthStencilView_ = device_->CreateDepthStencilView(*depthBuffer);
}

void Game::OnDeviceLost() {
  // Drop the lost device whole. Unbinding first lets the views go now even
  // while something else still holds the old device.
  if (context_) context_->OMSetRenderTargets(nullptr, nullptr);
  depthStencilView_.reset();
  renderTargetView_.reset();
  swapChain_.reset();
  context_.reset();
  device_.reset();
  DebugLog("the graphics device was lost; creating a new one");

  // CreateDevice hands the new device to the asset manager; the GUI system
  // and a loaded world's render system keep their own references and get
  // them here.
  CreateDevice();
  if (GUI::GuiSystem* gui = GetGuiSystem()) gui->SetDevice(device_, context_);
  if (world_ && world_->GetRenderSystem()) world_->GetRenderSystem()->SetDevice(device_, context_);
  if (window_ != nullptr) CreateResources(*window_, outputWidth_, outputHeight_);
}

void Game::Tick() {
  frameTimer_->Tick();
  Update();
  if (framePacer_) framePacer_->EndFrame();
}

void Game::Update() {
  // What worker threads handed over (a generated world, loading-screen
  // events) runs here, before the frame reads the world.
  MainThreadQueue::Instance().RunPending();
  const double elapsed = ScaledElapsedSeconds(frameTimer_->ElapsedTicks(), maxElapsed_, timeScale_);

  if (keyboard_) keyboardState = keyboard_->GetState();
  pressLatch.ReadInto(mouseState, keyboardState);
  mouseButtonTracker.Update(mouseState);
  keyTracker.Update(keyboardState);

  // The handlers run inside the raise, so a world paused here is not updated below.
  if (keyTracker.IsKeyPressed(platform::vk::Escape) && world_) {
    EventBus::Raise<>(world_->IsRunning() ? event_id::Pause : event_id::Resume);
  }

  const bool canDraw = renderTargetView_ && depthStencilView_;
  if (canDraw) {
    context_->ClearRenderTargetView(*renderTargetView_, kClearColor);
    context_->ClearDepthStencilView(*depthStencilView_, 1.0f, 0);
    context_->OMSetRenderTargets(renderTargetView_.get(), depthStencilView_.get());
    gfx::Viewport viewport;
    viewport.width = static_cast<float>(outputWidth_);
    viewport.height = static_cast<float>(outputHeight_);
    context_->RSSetViewports(viewport);
  }

  if (saving_ || generationSaving_) {
    CountSavingFrame();
    AdvanceSavingBar(static_cast<double>(frameTimer_->ElapsedTicks()) / FrameTimer::kTicksPerSecond);
  }
  if (world_ && preparingView_) PrepareWorldView();
  if (world_ && world_->IsRunning()) world_->Update(elapsed);
  if (systemManager_) systemManager_->UpdateAll(elapsed);

  if (canDraw && swapChain_) {
    const gfx::Result result = swapChain_->Present(1);
    if (result == gfx::Result::DeviceLost) {
      OnDeviceLost();
    } else if (result != gfx::Result::Ok) {
      throw std::runtime_error("presenting the frame failed");
    }
  }
}

void Game::OnWindowSizeChanged(platform::Window& window, int width, int height) {
  outputWidth_ = width;
  outputHeight_ = height;
  CreateResources(window, width, height);
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, width, height);
  // A menu's list paged for the old size would run out of a smaller window.
  EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "WindowResized",
                                                         std::vector<std::string>{});
}

void Game::OnSuspending() { EventBus::Raise<>(event_id::Pause); }

void Game::OnResuming() {
  frameTimer_->Restart();
  EventBus::Raise<>(event_id::Resume);
}

void Game::Shutdown() {
  quitting_ = true;
  StopWorldGeneration();
  WaitForWorldSave();
  if (world_) SaveAtShutdown();
  AssetManager::Instance()->UnloadWorldAssets();
}

void Game::RegisterEventHandlers() {
  const std::int32_t key = EventBus::worldGeneration.load();
  EventBus::AddListener<std::string>(
      event_id::LoadWorld, [self = self_](std::string name) { if (Game* game = *self) game->LoadWorld(name); }, key,
      true);
  EventBus::AddListener<>(
      event_id::LoadWorld, [self = self_] { if (Game* game = *self) game->LoadWorld(""); }, key, true);
  EventBus::AddListener<std::string, std::string, JsonParser>(
      event_id::NewWorld,
      [self = self_](std::string name, std::string seed, JsonParser settings) {
        if (Game* game = *self) game->OnNewWorldEvent(name, seed, settings);
      },
      key, true);
  EventBus::AddListener<>(
      event_id::Pause, [self = self_] { if (Game* game = *self) game->OnPause(); }, key, true);
  EventBus::AddListener<>(
      event_id::Resume, [self = self_] { if (Game* game = *self) game->OnResume(); }, key, true);
  EventBus::AddListener<>(
      event_id::CloseWorld, [self = self_] { if (Game* game = *self) game->OnCloseWorld(); }, key, true);
}

// Pausing and resuming act on a world; at the menus (no world) they do nothing.
void Game::OnPause() {
  if (!world_) return;
  // The view is then made by the first frames after the resume.
  preparingView_ = false;
  if (mouse_) mouse_->SetMode(platform::Mouse::Mode::Absolute);
  EventBus::Raise<std::string>(event_id::OpenMenu, "game_paused");
  EventBus::Raise<>(event_id::AfterPause);
  world_->Pause();
}

void Game::OnResume() {
  if (!world_) return;
  preparingView_ = false;
  if (mouse_) mouse_->SetMode(platform::Mouse::Mode::Relative);
  EventBus::Raise<std::string>(event_id::OpenMenu, "HUD");
  EventBus::Raise<>(event_id::AfterResume);
  world_->Resume();
}

void Game::OnCloseWorld() {
  // Closing during generation cancels it: the partial world is saved when
  // handed back and not loaded.
  if (generating_) {
    generationCancelled_ = true;
    if (auto generation = TaskManager::Instance().FindThread(generationThreadId_)) generation->RequestStop();
    return;
  }
  if (!world_ && !saving_) {
    EventBus::Raise<std::string>(event_id::OpenMenu, "main");
    return;
  }
  SaveWorldInBackground();
}
