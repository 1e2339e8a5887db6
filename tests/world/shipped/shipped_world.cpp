#include "tests/world/shipped/shipped_world.h"

#include <sys/wait.h>

#include <cstdlib>
#include <stdexcept>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/main_thread_queue.h"
#include "core/task_manager.h"
#include "platform/gfx/null_device.h"
#include "tools/converter/zev/zev_model_converter.h"
#include "world/world_system.h"
#include "world/world_loading.h"

namespace fs = std::filesystem;

namespace shipped_world {

namespace {

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

}  // namespace

ShippedGame& ShippedGame::Instance() {
  static ShippedGame game;
  return game;
}

ShippedGame::ShippedGame() {
  TaskManager::Instance();
  if (base_.path.empty()) throw std::runtime_error("no temporary folder");
  folder_ = base_.path / "Game";

  // As scripts/run.sh makes the working folder.
  const fs::path data = fs::path(PROJECT_DATA_DIR);
  const int status = std::system((Quoted(data / "../scripts/game-folder.sh") + " " + Quoted(data) + " " +
                                  Quoted(folder_) + " >/dev/null")
                                     .c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("game-folder.sh failed");

  // As the game's start-up loads its assets.
  auto converter = std::make_shared<ZevModelConverter>(folder_ / "Assets");
  converter->SetDumpOutput({});
  converter->SetSourceOrigin(folder_, fs::weakly_canonical(data));
  AssetManager::Instance()->SetModelConverter(std::move(converter));
  AssetManager::Instance()->LoadGameAssets(folder_ / "Assets");
  startupProblems_ = AssetManager::Instance()->MissingGameAssetFiles();
  for (std::string& problem : AssetManager::Instance()->GetModelSourceProblems()) {
    startupProblems_.push_back(std::move(problem));
  }

  // As New World makes it: generated on its own, saved by its teardown.
  EventBus::NextWorldGeneration();
  AssetManager::Instance()->UnloadWorldAssets();
  {
    auto generated = std::make_unique<World>(folder_ / "Saves", kWorldName, Template());
    generated->Create(kSeed, {});
    if (!generated->IsGeneratedWhole()) throw std::runtime_error("the shipped world was not generated whole");
  }
  AssetManager::Instance()->UnloadWorldAssets();
  if (world::CheckSavedWorld(SavedWorld()).state != world::SavedWorldState::kComplete) {
    throw std::runtime_error("the shipped world's first save did not complete");
  }
}

ShippedWorld::ShippedWorld(fs::path saves)
    : ShippedWorld(std::move(saves), [](const fs::path& folder) {
        fs::copy(ShippedGame::Instance().SavedWorld(), folder, fs::copy_options::recursive);
      }) {}

ShippedWorld::ShippedWorld(fs::path saves, const std::function<void(const fs::path&)>& make)
    : saves_(std::move(saves)) {
  ShippedGame::Instance();
  fs::create_directories(saves_);
  make(Folder());
  Open();
}

ShippedWorld::~ShippedWorld() {
  // Its folder goes with the test: saving tens of thousands of entities
  // would only load the disk.
  if (world_) world_->Discard();
  Close();
}

void ShippedWorld::Open() {
  EventBus::NextWorldGeneration();
  world_ = std::make_unique<World>(saves_, kWorldName, ShippedGame::Instance().Template());
  device_ = platform::gfx::CreateNullDevice();
  try {
    if (!world_->Load(device_, device_->GetImmediateContext())) throw std::runtime_error("the world did not load");
  } catch (...) {
    // As the game leaves a world it refused: nothing of it saved.
    world_->Discard();
    Close();
    throw;
  }
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, 1280, 720);
  // The game resumes a loaded world once its view is made (its handler of
  // the event calls Resume).
  EventBus::Raise<>(event_id::Resume);
  world_->Resume();
}

void ShippedWorld::Close() {
  world_.reset();  // saves it
  AssetManager::Instance()->UnloadWorldAssets();
}

void ShippedWorld::Tick(double elapsed, int count) {
  const world::RegionSet all = Regions().GetAllRegions();
  for (int frame = 0; frame < count; ++frame) {
    MainThreadQueue::Instance().RunPending();
    if (!world_->IsRunning()) continue;
    // World::Update without its drawing, which a headless run does not see.
    for (const auto& system : world_->GetTickedSystems()) system->TickOver(elapsed, all);
  }
}

void ShippedWorld::CloseAndKeep() { Close(); }

void ShippedWorld::CloseAndContinue() {
  Close();
  Open();
}

SuiteShippedWorld::SuiteShippedWorld() : world_(std::make_unique<ShippedWorld>(scratch_.path / "Saves")) {}

SuiteShippedWorld::~SuiteShippedWorld() {
  world_.reset();
  EventBus::NextWorldGeneration();
}

}  // namespace shipped_world
