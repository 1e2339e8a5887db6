// The game's handlers that load, create and close worlds (declared in app/game.h).

#include <exception>
#include <string>
#include <system_error>
#include <utility>

#include "app/game.h"
#include "app/game_config.h"
#include "assets/manager/asset_manager.h"
#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/main_thread_queue.h"
#include "core/task_manager.h"
#include "world/seed_from_text.h"
#include "world/world.h"
#include "world/world_loading.h"
#include "world/world_name.h"

namespace {

constexpr const char* kGenerationThreadName = "World_Generation";

bool ThisThreadAskedToStop() {
  const std::shared_ptr<WorkerThread> current = TaskManager::Instance().CurrentThread();
  return current && current->IsStopRequested();
}

}  // namespace

std::filesystem::path Game::GetSavesFolder() const { return root_ / "Saves"; }

bool Game::LoadWorld(const std::string& requested) {
  const std::string name = requested.empty() ? ReadConfigText(config_, "CurrentWorld") : requested;
  if (name.empty()) return false;

  // Refused before anything touches the disk or the current world.
  if (const std::string problem = world::WorldNameProblem(name); !problem.empty()) {
    ShowError("Cannot load a world: " + problem);  // the name itself may not be printable
    return false;
  }
  if (generating_) {
    ShowError("Cannot load the world \"" + name + "\" while a new world is being generated");
    return false;
  }
  if (!world::IsSavedWorld(GetSavesFolder() / name)) {
    ShowError("There is no saved world named \"" + name + "\"");
    return false;
  }

  try {
    config_.SetString("CurrentWorld", name);
    // The previous world goes (and is saved) only once the next one exists.
    ReplaceWorld(std::make_unique<World>(GetSavesFolder(), name, GetConfigPath() / "World"));
    world_->Load(device_, context_);
    EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, outputWidth_, outputHeight_);
    EventBus::Raise<>(event_id::Resume);
    return true;
  } catch (const std::exception& error) {
    ShowError(error.what());
  } catch (...) {
    ShowError("Unknown exception");
  }
  ReplaceWorld(nullptr);
  // The load queued the loading screen for the main thread: the main menu is
  // queued behind it so the player is not left on a loading screen.
  RaiseOnMainThread<std::string>(event_id::OpenMenu, "main");
  return false;
}

void Game::OnNewWorldEvent(const std::string& name, const std::string& seedText, const JsonParser& settings) {
  std::map<std::string, JsonParser> copied;
  for (const auto& [key, value] : settings.members) copied.emplace(key, value);
  NewWorld(name, SeedFromString(seedText), std::move(copied));
}

void Game::NewWorld(const std::string& name, std::int32_t seed, std::map<std::string, JsonParser> settings) {
  if (const std::string problem = world::WorldNameProblem(name); !problem.empty()) {
    ShowError("Cannot create a world: " + problem);
    return;
  }
  if (generating_) {
    ShowError("Cannot create the world \"" + name + "\" while another world is being generated");
    return;
  }

  // The current world is saved before its folder could be removed below
  // (same name) and before the new world's listeners join the event bus
  // under its generation.
  ReplaceWorld(nullptr);
  AssetManager::Instance()->UnloadWorldAssets();

  // Generating into what is left of the old folder would mix the two worlds.
  std::error_code removeError;
  std::filesystem::remove_all(GetSavesFolder() / name, removeError);
  if (removeError) {
    ShowError("Cannot create the world \"" + name + "\": its old folder " + (GetSavesFolder() / name).string() +
              " could not be removed: " + removeError.message());
    return;
  }

  generating_ = true;
  try {
    generationThreadId_ = TaskManager::Instance().CreateThread(
        kGenerationThreadName, [self = self_, saves = GetSavesFolder(), templ = GetConfigPath() / "World", name, seed,
                                settings = std::move(settings)] {
          GenerateWorld(self, saves, templ, name, seed, settings);
        });
  } catch (...) {
    generating_ = false;
    throw;
  }
}

void Game::GenerateWorld(std::shared_ptr<Game*> self, std::filesystem::path savesFolder,
                         std::filesystem::path templateFolder, std::string name, std::int32_t seed,
                         std::map<std::string, JsonParser> settings) {
  std::shared_ptr<World> generated;
  bool created = false;
  try {
    generated = std::make_shared<World>(std::move(savesFolder), name, std::move(templateFolder));
    generated->Create(seed, std::move(settings));
    created = true;
  } catch (const std::exception& error) {
    ShowError("Generating the world \"" + name + "\" failed: " + error.what());
  } catch (...) {
    ShowError("Generating the world \"" + name + "\" failed: Unknown exception");
  }
  // The teardown saves the new world to its folder. Saving writes every
  // region and takes long, so it stays here, while the main thread goes on
  // drawing the loading screen; the world is no one else's yet.
  generated.reset();
  AssetManager::Instance()->UnloadWorldAssets();
  const bool load = created && !ThisThreadAskedToStop();
  // Loading replaces what the frame reads and makes device resources: that
  // runs on the main thread, between frames.
  MainThreadQueue::Instance().Post([self, name, load] {
    if (Game* game = *self) game->OnWorldGenerated(name, load);
  });
}

void Game::OnWorldGenerated(const std::string& name, bool load) {
  generating_ = false;
  const bool cancelled = generationCancelled_;
  generationCancelled_ = false;
  if (load && !cancelled) LoadWorld(name);
}

void Game::StopWorldGeneration() {
  if (generating_) generationCancelled_ = true;
  if (generationThreadId_ != 0) {
    if (std::shared_ptr<WorkerThread> generation = TaskManager::Instance().FindThread(generationThreadId_)) {
      generation->RequestStop();
      generation->Join();
    }
  }
  // The stopped thread saved what it made; its hand-over waits in the queue.
  if (generating_) MainThreadQueue::Instance().RunPending();
}
