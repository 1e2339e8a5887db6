/*
 * Builds a complete game world in a scratch folder, draws it off screen and lets a test play it
 * through bound input and the world's systems. The constructor does all the setup or throws,
 * working through process-wide singletons, and the destructor takes the world, device and model
 * converter out of the asset manager again. The other methods centre on player_, the entity whose
 * position, view and held item they read or change. Time passes only in Tick, which Press and
 * TakeNearest call for themselves; Draw renders the present state without ticking, so whatever a
 * picture should show has to be ticked first.
 */
#include "tests/render/pixels/shipped_view.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <thread>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/json_parser.h"
#include "core/main_thread_queue.h"
#include "core/task_manager.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "render/render_system.h"
#include "tests/app/own_model_sources.h"
#include "tools/converter/zev/zev_model_converter.h"
#include "world/agent.h"
#include "world/agents/agent_system.h"
#include "world/agents/game_asset.h"
#include "world/component_view.h"
#include "world/model_component.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/terrain/terrain_system.h"

namespace fs = std::filesystem;
namespace math = platform::math;

namespace shipped_view {

namespace {

// Shared by the generating and the loading World, so that the second one opens the save the first
// one wrote.
constexpr const char* kWorldName = "World 1";
constexpr std::int32_t kSeed = 12345;

}  // namespace

// Runs the same start the constructor runs, on a probe that ends with this call, so a test can
// skip where the constructor would throw.
std::string WhyNoOpenGL() {
  test_support::SdlVideo probe;
  return probe.Start();
}

ShippedView::ShippedView(int width, int height, const std::function<void(const fs::path&)>& prepare) {
  TaskManager::Instance();
  const std::string unavailable = video_.Start();
  if (!unavailable.empty()) throw std::runtime_error(unavailable);
  screen_ = std::make_unique<test_support::OffscreenTarget>(width, height);

  // As scripts/run.sh makes the working folder.
  const fs::path data = fs::path(PROJECT_DATA_DIR);
  const fs::path game = scratch_.path / "Game";
  // The empty path is tested first: joined to "Game" it would give a relative path, and the folder
  // would be made in the current working directory.
  if (scratch_.path.empty() || own_model::MakeGameFolder(data, game) != 0) {
    throw std::runtime_error("the game folder was not made");
  }
  // Has to come before the converter and LoadGameAssets, which read what it puts into the folder.
  // An empty std::function would throw if called, hence the test.
  if (prepare) prepare(game);

  // As the game's start-up loads its assets.
  AssetManager* assets = AssetManager::Instance();
  auto converter = std::make_shared<ZevModelConverter>(game / "Assets");
  converter->SetDumpOutput({});
  converter->SetSourceOrigin(game, fs::weakly_canonical(data));
  assets->SetModelConverter(std::move(converter));
  assets->LoadGameAssets(game / "Assets");

  // As New World makes it: generated, saved by its teardown, then loaded.
  EventBus::NextWorldGeneration();
  assets->UnloadWorldAssets();
  {
    // The inner scope ends this World before the next one is built from the same save folder.
    World generated(game / "Saves", kWorldName, game / "Config" / "World");
    generated.Create(kSeed, {});
    if (!generated.IsGeneratedWhole()) throw std::runtime_error("the world was not generated whole");
  }
  assets->UnloadWorldAssets();
  // The device is set only now, after the generating world is gone, and before the effects and the
  // second World that use it.
  assets->SetDevice(screen_->device,
                    std::make_shared<platform::gfx::DeviceAssetFactory>(screen_->device, game / "Assets"));
  assets->LoadEffects(screen_->context);
  EventBus::NextWorldGeneration();
  world_ = std::make_unique<World>(game / "Saves", kWorldName, game / "Config" / "World");
  if (!world_->Load(screen_->device, screen_->context)) throw std::runtime_error("the world did not load");
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, width, height);
  EventBus::Raise<>(event_id::Resume);
  world_->Resume();
  // What a frame draws must not depend on how fast this machine draws.
  world_->GetRenderSystem()->SetNewRegionBudget(std::numeric_limits<double>::infinity());

  RegionManager& regions = Regions();
  // The view asks for entities that have both components. Should several match, the last one
  // listed becomes the player; id 0 stands for none.
  ComponentView<world::Position, world::Player> players(
      regions.typeTable.Bit<world::Position>() | regions.typeTable.Bit<world::Player>(), regions.GetAllRegions());
  regions.CollectView(players, 0, false);
  for (const auto& entity : players) player_ = entity.Get<world::Position>().id;
  if (player_ == 0) throw std::runtime_error("the world has no player");

  // The bindings a new game starts with.
  play_test::FakePlayerInput& input = *installed_.input;
  // Press looks actions up in these two maps, so an action missing from both lists in game.json
  // makes it throw.
  std::ifstream file(game / "Config" / "Game" / "game.json");
  const JsonParser settings(file);
  for (const JsonParser& binding : settings.Get("keyBindings").GetArray()) {
    input.keyBindings[binding.Get<int>("action")] = binding.Get<int>("key");
  }
  for (const JsonParser& binding : settings.Get("mouseBindings").GetArray()) {
    input.mouseBindings[binding.Get<int>("action")] = binding.Get<int>("button");
  }
  input.mouse.positionMode = platform::Mouse::Mode::Relative;
}

// The order matters: the world goes first, then the asset manager drops its world assets and the
// device, and screen_, from which that device came, goes last.
ShippedView::~ShippedView() {
  if (world_) world_->Discard();
  world_.reset();
  AssetManager::Instance()->UnloadWorldAssets();
  AssetManager::Instance()->SetDevice(nullptr);
  AssetManager::Instance()->SetModelConverter(nullptr);
  EventBus::NextWorldGeneration();
  screen_.reset();
}

// The elapsed time is per frame, not shared out: Tick(1.0 / 60.0, 3) advances three sixtieths of a
// second. The set of regions is gathered once and serves all the frames of the call.
void ShippedView::Tick(double elapsed, int count) {
  const world::RegionSet all = Regions().GetAllRegions();
  for (int frame = 0; frame < count; ++frame) {
    MainThreadQueue::Instance().RunPending();
    // Main-thread tasks still run in a frame where the world is not running; only the systems are
    // passed over.
    if (!world_->IsRunning()) continue;
    for (const auto& system : world_->GetTickedSystems()) system->TickOver(elapsed, all);
  }
}

void ShippedView::TicksUntilTheGroundIsMade() {
  const auto terrain = world_->GetSystem<world::TerrainSystem>("TerrainSystem");
  if (!terrain) throw std::runtime_error("the world has no terrain");
  RegionManager& regions = Regions();
  // Position and cell are looked up afresh on each check, since ticks may move the player. The
  // region is tested for null before its model is asked for.
  const auto ready = [&] {
    const math::float3 at = regions.GetProxy<world::Position>(player_)->Get<world::Position>().position;
    const auto [i, j] = regions.CellOf(at.x, at.z);
    const auto& below = regions.grid[i][j];
    const bool passing = TaskManager::Instance().FindThread(terrain->GetLodThreadId()) != nullptr;
    return below && terrain->GetModel(below) && !passing;
  };
  // Does not tick at all when the ground is ready already, and has no limit on frames otherwise.
  while (!ready()) {
    Tick(1.0 / 60.0);
    // The terrain's thread gets the processor between frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<std::uint8_t> ShippedView::Draw() {
  screen_->Clear();
  world_->GetRenderSystem()->UpdateRegions(0.0, Regions().GetLoadedRegions());
  return screen_->Pixels();
}

// Each id must have a Model and be listed once. With an id of model 12 given twice, kept would
// hold 12 and -1, and the second restoring would leave the entity at -1.
std::vector<std::uint8_t> ShippedView::DrawWithout(const std::vector<std::uint32_t>& entities) {
  RegionManager& regions = Regions();
  std::vector<std::int32_t> kept;
  for (std::uint32_t id : entities) {
    world::Model& look = regions.GetProxy<world::Model>(id)->Get<world::Model>();
    kept.push_back(look.modelAssetId);
    // No asset has this id: the entity is listed and draws nothing.
    look.modelAssetId = -1;
  }
  std::vector<std::uint8_t> pixels = Draw();
  // Goes by index because kept was filled in the order of entities.
  for (std::size_t i = 0; i < entities.size(); ++i) {
    regions.GetProxy<world::Model>(entities[i])->Get<world::Model>().modelAssetId = kept[i];
  }
  return pixels;
}

math::float3 ShippedView::Eye() {
  const auto proxy = Regions().GetProxy<world::Position, world::Agent>(player_);
  return proxy->Get<world::Position>().position + proxy->Get<world::Agent>().eyeOffset;
}

// The direction is stored as given, without normalising.
void ShippedView::Look(math::float3 direction) {
  Regions().GetProxy<world::Agent>(player_)->Get<world::Agent>().forward = direction;
}

// A key binding wins over a mouse binding for the same action. An action with neither throws
// before any frame is ticked.
void ShippedView::Press(world::AgentInput action) {
  play_test::FakePlayerInput& input = *installed_.input;
  const int bits = static_cast<int>(action);
  for (const bool down : {true, false}) {
    if (const auto key = input.keyBindings.find(bits); key != input.keyBindings.end()) {
      if (down) {
        play_test::FakePlayerInput::Press(input.keys, key->second);
      } else {
        // Keys are packed 32 to a word: key 87 is bit 23 of word 2. Only that bit is cleared, so
        // other held keys stay down.
        input.keys.bits[key->second / 32] &= ~(1u << (key->second % 32));
      }
    } else if (const auto button = input.mouseBindings.find(bits); button != input.mouseBindings.end()) {
      // Button 1 is the left and 2 the middle; any other number counts as the right.
      bool& state = button->second == 1   ? input.mouse.leftButton
                    : button->second == 2 ? input.mouse.middleButton
                                          : input.mouse.rightButton;
      state = down;
    } else {
      throw std::invalid_argument("no binding for the action " + std::to_string(bits));
    }
    Tick(1.0 / 60.0);
  }
}

std::uint32_t ShippedView::TakeNearest(const std::string& asset) {
  const std::int32_t wanted = world::GameAssetId(asset);
  RegionManager& regions = Regions();
  const math::float3 eye = Eye();
  std::uint32_t nearest = 0;
  // Starting from infinity lets the first match in; the strict comparison below keeps the earlier
  // of two equally distant things.
  float best = std::numeric_limits<float>::infinity();
  ComponentView<world::Position, world::Model> things(
      regions.typeTable.Bit<world::Position>() | regions.typeTable.Bit<world::Model>(), regions.GetAllRegions());
  regions.CollectView(things, 0, false);
  for (const auto& thing : things) {
    const world::Model& look = thing.Get<world::Model>();
    // The id alone is not enough, so the source must also be the game's own assets.
    if (look.modelAssetId != wanted || look.assetSource != AssetManager::kGameSource) continue;
    const math::float3 lying = thing.Get<world::Position>().position;
    const float distance = math::Distance(lying, eye);
    if (distance < best) {
      best = distance;
      nearest = thing.Get<world::Position>().id;
    }
  }
  if (nearest == 0) return 0;
  const auto carrier = world_->GetSystem<world::AgentSystem>("AgentSystem");
  if (!carrier || !carrier->TakeItem(regions.GetProxy<world::Agent>(player_)->Get<world::Agent>(), nearest)) return 0;
  // The taking runs among the world's deferred tasks; the frames after it
  // carry the thing before the eyes.
  Tick(1.0 / 60.0, 3);
  // TakeItem accepting the request is not yet the taking, so success is judged by what the player
  // holds after the frames.
  return Held() == nearest ? nearest : 0;
}

int ShippedView::CameraMode() { return Regions().GetProxy<world::Player>(player_)->Get<world::Player>().cameraMode; }

std::uint32_t ShippedView::Held() { return Regions().GetProxy<world::Agent>(player_)->Get<world::Agent>().heldItem; }

}  // namespace shipped_view
