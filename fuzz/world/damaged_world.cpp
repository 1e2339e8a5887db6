#include "fuzz/world/damaged_world.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/main_thread_queue.h"
#include "core/task_manager.h"
#include "platform/gfx/null_device.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "tools/converter/zev/zev_model_converter.h"
#include "world/world.h"
#include "world/world_loading.h"

namespace fuzz {

namespace {

namespace fs = std::filesystem;

constexpr const char* kWorldName = "Fuzzed";
// Frames of game time the world lives before its save: plants come up and
// creatures are set down about the player.
constexpr int kLivedFrames = 60;
constexpr double kFrame = 0.1;

fs::path& ProcessFolder() {
  static fs::path folder;
  return folder;
}

void RemoveProcessFolder() {
  std::error_code ignored;
  if (!ProcessFolder().empty()) fs::remove_all(ProcessFolder(), ignored);
}

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("fuzz: cannot write " + file.string());
}

// The frames of the game: every world system over the world, the render
// system over the regions about the player, the main thread's queue between.
void RunFrames(World& world, int frames) {
  for (int frame = 0; frame < frames; ++frame) {
    MainThreadQueue::Instance().RunPending();
    if (world.IsRunning()) world.Update(kFrame);
  }
  MainThreadQueue::Instance().RunPending();
}

// As the game opens a saved world and resumes it once its view is made.
std::unique_ptr<World> OpenWorld(const fs::path& saves, const fs::path& templateFolder,
                                 const std::shared_ptr<platform::gfx::Device>& device) {
  EventBus::NextWorldGeneration();
  auto world = std::make_unique<World>(saves, kWorldName, templateFolder);
  try {
    world->Load(device, device->GetImmediateContext());
  } catch (...) {
    // A refused world is left as it is.
    world->Discard();
    world.reset();
    AssetManager::Instance()->UnloadWorldAssets();
    throw;
  }
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, 1280, 720);
  EventBus::Raise<>(event_id::Resume);
  world->Resume();
  return world;
}

// The game's device, made once, handed to the assets as the game's device
// creation hands it: models get their materials' effects and are drawn.
const std::shared_ptr<platform::gfx::Device>& GameDevice(const fs::path& game) {
  static const std::shared_ptr<platform::gfx::Device> device = [&game] {
    std::shared_ptr<platform::gfx::Device> made = platform::gfx::CreateNullDevice();
    AssetManager::Instance()->SetDevice(made, std::make_shared<platform::gfx::DeviceAssetFactory>(made, game / "Assets"));
    AssetManager::Instance()->LoadEffects(made->GetImmediateContext());
    return made;
  }();
  return device;
}

void DropWorld(std::unique_ptr<World> world) {
  world->Discard();
  world.reset();
  AssetManager::Instance()->UnloadWorldAssets();
  MainThreadQueue::Instance().RunPending();
}

}  // namespace

const ShippedWorldSave& ShippedWorldSave::Instance() {
  static const ShippedWorldSave save;
  return save;
}

ShippedWorldSave::ShippedWorldSave() {
  TaskManager::Instance();
  ProcessFolder() = fs::temp_directory_path() / ("fuzz-world-" + std::to_string(::getpid()));
  fs::remove_all(ProcessFolder());
  std::atexit(RemoveProcessFolder);
  game_ = ProcessFolder() / "Game";
  const fs::path data = PROJECT_DATA_DIR;
  fs::create_directories(game_ / "Config");
  fs::copy(data / "Assets", game_ / "Assets", fs::copy_options::recursive);
  fs::copy(data / "Config" / "World", game_ / "Config" / "World", fs::copy_options::recursive);
  WriteText(game_ / "Config" / "World" / "world.json",
            R"({"width": 128, "regionWidth": 64, "loadRange": 192, "preSimulation": false})");

  // As the game's start-up loads its assets.
  auto converter = std::make_shared<ZevModelConverter>(game_ / "Assets");
  converter->SetDumpOutput({});
  converter->SetSourceOrigin(game_, fs::weakly_canonical(data));
  AssetManager::Instance()->SetModelConverter(std::move(converter));
  AssetManager::Instance()->LoadGameAssets(game_ / "Assets");

  // As New World makes it: generated, saved by its teardown, then played a
  // while and saved again.
  const fs::path saves = game_ / "Saves";
  const fs::path templateFolder = game_ / "Config" / "World";
  EventBus::NextWorldGeneration();
  AssetManager::Instance()->UnloadWorldAssets();
  {
    auto generated = std::make_unique<World>(saves, kWorldName, templateFolder);
    generated->Create(7, {});
    if (!generated->IsGeneratedWhole()) throw std::runtime_error("fuzz: the shipped world was not generated whole");
  }
  AssetManager::Instance()->UnloadWorldAssets();
  MainThreadQueue::Instance().RunPending();
  {
    std::unique_ptr<World> played = OpenWorld(saves, templateFolder, GameDevice(game_));
    RunFrames(*played, kLivedFrames);
    played.reset();  // saves it
    AssetManager::Instance()->UnloadWorldAssets();
    MainThreadQueue::Instance().RunPending();
  }
  world_ = saves / kWorldName;
  if (world::CheckSavedWorld(world_).state != world::SavedWorldState::kComplete)
    throw std::runtime_error("fuzz: the shipped world's save did not complete");
}

fs::path ShippedWorldSave::PlayersRegion() const { return world_ / "Component" / "0,0"; }

DamagedWorldRun RunDamagedCopy(const std::function<void(const fs::path&)>& damage, int frames) {
  const ShippedWorldSave& save = ShippedWorldSave::Instance();
  const fs::path saves = ProcessFolder() / "Copies";
  fs::remove_all(saves);
  fs::create_directories(saves);
  const fs::path copy = saves / kWorldName;
  // The asset files (tens of megabytes of models) are linked, not copied: a
  // world replaces them whole, never writes into them. The rest is copied.
  fs::create_directories(copy);
  for (const auto& entry : fs::directory_iterator(save.Folder())) {
    const bool assets = entry.path().filename() == "Assets";
    fs::copy(entry.path(), copy / entry.path().filename(),
             assets ? fs::copy_options::recursive | fs::copy_options::create_hard_links : fs::copy_options::recursive);
  }
  damage(copy);

  DamagedWorldRun run;
  const fs::path game = save.Folder().parent_path().parent_path();
  std::unique_ptr<World> world;
  try {
    world = OpenWorld(saves, game / "Config" / "World", GameDevice(game));
  } catch (const std::runtime_error& refused) {
    run.said = refused.what();
  } catch (const std::invalid_argument& refused) {
    run.said = refused.what();
  } catch (const std::length_error& refused) {
    run.said = refused.what();
  }
  if (!world) return run;
  run.opened = true;
  run.said = world->GetOpeningLosses();
  RunFrames(*world, frames);
  DropWorld(std::move(world));
  return run;
}

}  // namespace fuzz
