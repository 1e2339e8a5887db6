#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/file_error.h"
#include "core/event_ids.h"
#include "core/main_thread_queue.h"
#include "core/task_manager.h"
#include "platform/random.h"
#include "render/render_system.h"
#include "world/component_view.h"
#include "world/environment/plant_system.h"
#include "world/player_component.h"
#include "world/systems/player_system.h"
#include "world/position.h"
#include "world/pre_simulation.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"
#include "world/unfinished_worlds.h"
#include "world/world.h"
#include "world/world_assets.h"
#include "world/world_loading.h"

namespace world {

namespace {

std::string Fraction(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// The loading screen's script runs on the main thread only; these may be
// reached from the world-generation thread.
void OpenLoadingMenu() { RaiseOnMainThread<std::string>(event_id::OpenMenu, "loading"); }

void ReportProgress(const std::string& step, const std::string& progress) {
  RaiseOnMainThread<const char*, std::vector<std::string>>(event_id::CallScript, "LoadingProgress",
                                                           std::vector<std::string>{step, progress});
}

// Thrown where a generation asked to stop leaves off; Create catches it.
struct GenerationStopped {};

// A closed window or a cancelled New World asks the generation thread to
// stop: what is left undone is not waited for.
void StopHereIfAsked() {
  const std::shared_ptr<WorkerThread> thread = TaskManager::Instance().CurrentThread();
  if (thread && thread->IsStopRequested()) throw GenerationStopped{};
}

// Why the region where a new player starts cannot take one, when it is that.
std::string SpawnRegionProblem(RegionManager& regions, uint64_t playerMask) {
  const auto [i, j] = regions.CellOf(kPlayerSpawnPoint.x, kPlayerSpawnPoint.z);
  const std::string why = regions.grid[i][j]->WhyNotHeld(playerMask);
  if (why.empty()) return "";
  return ": in region " + std::to_string(i) + "," + std::to_string(j) + ", " + why;
}

}  // namespace

bool IsSavedWorld(const std::filesystem::path& worldFolder) {
  std::error_code error;
  return std::filesystem::is_regular_file(worldFolder / "Component" / "entity.index", error);
}

}  // namespace world

void World::Create(int32_t seed, std::map<std::string, JsonParser> settings) {
  (void)settings;  // the new-world menu's settings are not used by generation
  generatedWhole = false;
  // Before anything is written in its folder, so a world stopped at any
  // later point (even by a kill during its first save) is never taken for
  // a whole one and is removed at the next start.
  int error = 0;
  if (!world::MarkWorldUnfinished(folder.parent_path(), name, &error)) {
    throw std::runtime_error("the world \"" + name + "\" cannot be marked unfinished: " + DescribeFileError(error));
  }
  unfinishedMarked = true;
  ReadConfig();
  try {
    Generate(seed);
  } catch (const world::GenerationStopped&) {
    // Left partial: never whole, so never completed by a save.
    return;
  }
  // A stop asked for after the last step still leaves a partial world
  // when pre-simulation ended early.
  const std::shared_ptr<WorkerThread> thread = TaskManager::Instance().CurrentThread();
  generatedWhole = !(thread && thread->IsStopRequested());
}

void World::Generate(int32_t seed) {
  world::StopHereIfAsked();
  CreateSystems();
  // Every system's Initialize runs twice on creation; they tolerate it.
  InitializeAll();

  platform::Srand(static_cast<unsigned int>(seed));
  world::OpenLoadingMenu();

  // One bar for the whole creation that only moves forward: the terrain
  // fills [0, 0.4), the other systems [0.4, 0.6), pre-simulation
  // [0.6, 0.75); the first save, in the teardown, goes on from 0.75.
  const auto progressWithin = [](double from, double to) {
    return [from, to](float fraction, std::string) {
      world::StopHereIfAsked();
      const double within = std::clamp(static_cast<double>(fraction), 0.0, 1.0);
      world::ReportProgress("Generating Terrain", world::Fraction(from + (to - from) * within));
    };
  };
  // The terrain first, since the others read it, and the plants right
  // after it: their grass is a layer of the ground, which what the others
  // lay down (food) rests on. The rest in creation order, so that the
  // draws of a seed always come in the same order. The player last: the
  // spawn site is levelled, and the player and the things left beside it
  // are set down on the ground as it ends up.
  const auto terrain = GetSystem<world::TerrainSystem>("TerrainSystem");
  const auto plants = GetSystem<world::WorldSystem>("PlantSystem");
  const auto player = GetSystem<world::WorldSystem>("PlayerSystem");
  if (terrain && terrain->IsEnabled()) terrain->Generate(progressWithin(0.0, 0.4));
  // The static trees of the plant system's generation are drawn as it.
  world::PlantSystem::AddStaticTreeAsset();
  std::vector<std::shared_ptr<world::WorldSystem>> others;
  if (plants && plants->IsEnabled()) others.push_back(plants);
  for (const auto& registered : GetRegisteredSystems()) {
    auto system = std::dynamic_pointer_cast<world::WorldSystem>(registered);
    if (system && system != terrain && system != plants && system != player && system->IsEnabled()) {
      others.push_back(std::move(system));
    }
  }
  if (player && player->IsEnabled()) others.push_back(player);
  for (std::size_t i = 0; i < others.size(); ++i) {
    world::StopHereIfAsked();
    const double share = 0.2 / static_cast<double>(others.size());
    others[i]->Generate(progressWithin(0.4 + share * static_cast<double>(i), 0.4 + share * static_cast<double>(i + 1)));
    // The stones and sticks the terrain scattered lie on the grass.
    if (others[i] == plants && terrain && terrain->IsEnabled()) terrain->SettlePlacedThings();
  }
  world::StopHereIfAsked();
  if (terrain && terrain->GetWholeWorldMap() != nullptr && !terrain->SaveTerrain()) {
    throw std::runtime_error("the terrain of the world \"" + name + "\" could not be saved");
  }

  if (preSimulation) {
    world::ReportProgress("World Simulation", "0.6");
    world::WorldSystemList simulated;
    for (const char* systemName : world::kPreSimulatedSystems) {
      if (auto system = GetSystem<world::WorldSystem>(systemName)) simulated.push_back(std::move(system));
    }
    const double steps = world::PreSimulationSteps();
    world::PreSimulate(regionManager->grid, simulated, [steps](int step) {
      world::ReportProgress("World Simulation", world::Fraction(0.6 + 0.15 * std::min(1.0, step / steps)));
    });
  }
}

void World::GlobalTick(const double& elapsed, int blockSize, const WorldSystemList& systems) {
  if (!regionManager) return;
  world::GlobalTick(regionManager->grid, elapsed, blockSize, systems);
}

bool World::Load(std::shared_ptr<platform::gfx::Device> device, std::shared_ptr<platform::gfx::DeviceContext> context) {
  openingProblems.clear();
  ReadConfig();
  world::OpenLoadingMenu();
  world::ReportProgress("Loading", "0");
  CreateSystems();
  for (const auto& system : worldSystems) system->CheckLoaded();
  // A model of the world's own that cannot be loaded leaves what is drawn
  // as it unseen (the game's own models are named as the game starts).
  if (WorldAssetSet* assets = world::GetWorldAssetSet()) {
    for (const auto& [id, source] : regionManager->GetNamedModels()) {
      if (source != 1) continue;
      if (const std::string problem = assets->ModelProblem(id, source); !problem.empty())
        NoteOpeningProblem("a model of its own cannot be loaded, so what is drawn as it is not seen (" + problem + ")");
    }
  }

  // Registered and ticked, but not one of the world systems and not
  // initialised with them.
  auto render = std::make_shared<world::RenderSystem>("RenderSystem", this, std::move(device), std::move(context));
  // The terrain outlives no frame of its world; a weak hold keeps teardown order free.
  std::weak_ptr<world::TerrainSystem> terrainModels = GetSystem<world::TerrainSystem>("TerrainSystem");
  render->SetTerrainModelSource([terrainModels](const std::shared_ptr<world::Region>& region) {
    const auto terrain = terrainModels.lock();
    return terrain ? terrain->GetModel(region) : nullptr;
  });
  AttachRenderSystem(std::move(render));

  // The player's position makes the region manager load the regions around it.
  RegionManager& regions = *regionManager;
  const uint64_t mask = regions.typeTable.Bit<world::Position>() | regions.typeTable.Bit<world::Player>();
  ComponentView<world::Position, world::Player> players(mask, regions.GetAllRegions());
  std::vector<std::pair<float, float>> positions;
  const auto findPlayers = [&] {
    regions.CollectView(players, 0, false);
    positions.clear();
    for (const auto& player : players) {
      const auto& at = player.Get<world::Position>().position;
      positions.emplace_back(at.x, at.z);
    }
  };
  findPlayers();
  const std::vector<world::LostEntities>& lost = regions.GetLostEntities();
  openingLosses = world::DescribeLostEntities(lost);
  // A world without its player could not be played (it was left out, or an
  // older game let an agent eat it): a new one starts.
  const bool lostThePlayer = std::any_of(lost.begin(), lost.end(), [&](const world::LostEntities& entities) {
    return (entities.mask & regions.typeTable.Bit<world::Player>()) != 0;
  });
  if (positions.empty()) {
    if (const auto player = GetSystem<world::WorldSystem>("PlayerSystem"); player && player->IsEnabled()) {
      player->Generate([](float, std::string) {});
      findPlayers();
      if (!positions.empty()) {
        if (!lostThePlayer) openingLosses += std::string(openingLosses.empty() ? "" : "; ") + "its player was missing";
        openingLosses += "; a new player starts at the spawn point";
      } else if (lostThePlayer) {
        // Opened so, the world could not be played, and its save would keep
        // it so: it is refused and left as it is.
        throw std::runtime_error("its player is lost" + std::string(openingLosses.empty() ? "" : " (" + openingLosses + ")") +
                                 " and no new one can be made where a player starts" + world::SpawnRegionProblem(regions, world::NewPlayerMask(regions.typeTable)));
      }
    }
  }
  for (const std::string& problem : openingProblems)
    openingLosses += (openingLosses.empty() ? "" : "; ") + problem;
  for (const auto& [x, z] : positions) EventBus::Raise<float, float>(event_id::PlayerPosition, x, z);

  EventBus::Raise<>(event_id::WorldLoaded);
  return true;
}

void World::NoteOpeningProblem(const std::string& problem) {
  DebugLog("The world \"" + name + "\" opens, but " + problem);
  openingProblems.push_back(problem);
}
