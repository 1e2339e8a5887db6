// One drawn frame of the shipped world from the player's spawn point after a
// minute of life: the world New World makes from the shipped data (seed
// 12345, 1024 wide), 600 frames of 0.1 s of every world system, saved and
// loaded again, then only the render system's frame, four times a frame
// (the view level and slightly down to the four sides), on the recording
// device and on OpenGL at 1280 x 720 (needs a display, e.g. xvfb-run; the
// drawing is finished before the clock stops). Each device's frame is
// timed with everything shipped ("all") and with the plants, the agents
// and the loose things (stones, sticks, food) out of the view ("bare"): the
// same world and view, those entities moved out of the draw distance for
// the frame and back afterwards.
//
// The view from behind: the same world and spot, the player holding the
// shipped pickaxe, drawn on OpenGL from its eyes and from behind, looking
// level and down (BM_BehindView).
//
// Triangles: on the recording device the index counts of the draws times
// their instances; on OpenGL the primitives the driver generated. The
// census of the models around the spawn point goes to the standard error
// once, with the terrain's triangles once it has settled.
#include <SDL.h>
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/screen_target.h"
#include "assets/manager/asset_manager.h"
#include "bench/shipped_game_folder.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lock_set.h"
#include "core/main_thread_queue.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "geometry/cmf.h"
#include "platform/gfx/device.h"
#include "platform/gfx/null_device.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "render/render_system.h"
#include "world/agent.h"
#include "world/agents/agent_system.h"
#include "world/agents/game_asset.h"
#include "world/collision_component.h"
#include "world/component_view.h"
#include "world/model_component.h"
#include "world/plant.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"
#include "world/world.h"

namespace fs = std::filesystem;
namespace gfx = platform::gfx;
namespace math = platform::math;

namespace {

constexpr std::int32_t kSeed = 12345;
constexpr double kLifeFrame = 0.1;
constexpr int kLifeFrames = 600;
constexpr int kScreenWidth = 1280, kScreenHeight = 720;
// The game models lying about loose in a new world.
const std::set<std::string> kLooseThings = {"Stone", "stone", "rock", "stick", "sphere"};

// The shipped world after a minute of life, saved; made once for the run.
class LivedWorld {
 public:
  LivedWorld() {
    TaskManager::Instance();
    folder = bench_support::MakeShippedGameFolder("shipped_draw_bench");
    bench_support::LoadShippedAssets(folder);
    bench_support::GenerateShippedWorld(folder, "Bench", kSeed);
    auto world = bench_support::OpenShippedWorld(folder, "Bench", kScreenWidth, kScreenHeight);
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < kLifeFrames; ++frame) {
      MainThreadQueue::Instance().RunPending();
      const world::RegionSet all = world->GetRegionManager()->GetAllRegions();
      for (const auto& system : world->GetTickedSystems()) system->TickOver(kLifeFrame, all);
    }
    std::fprintf(stderr, "a minute of life took %.1f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    world.reset();  // saves it
    AssetManager::Instance()->UnloadWorldAssets();
    MainThreadQueue::Instance().RunPending();
    // Every drawing loads this state afresh.
    fs::copy(folder / "Saves" / "Bench", folder / "Lived", fs::copy_options::recursive);
  }

  // The saved world as it was after its minute of life.
  void Restore() {
    fs::remove_all(folder / "Saves" / "Bench");
    fs::copy(folder / "Lived", folder / "Saves" / "Bench", fs::copy_options::recursive);
  }

  fs::path folder;
};

LivedWorld& Lived() { return bench_support::KeptForTheRun<LivedWorld>(); }

// The game's window target on OpenGL: colour and depth of the screen's size.
struct Screen : bench_support::ScreenTarget {
  explicit Screen(const std::shared_ptr<gfx::Device>& device) : ScreenTarget(device, kScreenWidth, kScreenHeight) {}
};

// What a census line counts: entities of one model within the draw distance.
struct CensusEntry {
  std::string name;
  int count = 0;
  bool leftOut = false;
  std::uint64_t triangles = 0;  // at the level of detail of each entity's distance
  std::string levels;           // triangles of each level of detail up to its threshold
};

std::uint64_t Triangles(const geometry::LodGroup& group) {
  std::uint64_t triangles = 0;
  for (const geometry::Mesh& mesh : group.GetMeshes()) {
    for (const auto& part : mesh.GetParts()) triangles += part->indices.size() / 3;
  }
  return triangles;
}

// The lived world loaded on a device, its render system ready to draw the
// whole view from the spawn point.
class DrawnWorld {
 public:
  explicit DrawnWorld(std::shared_ptr<gfx::Device> drawDevice) : device(std::move(drawDevice)) {
    LivedWorld& lived = Lived();
    lived.Restore();
    AssetManager::Instance()->SetDevice(device,
                                        std::make_shared<gfx::DeviceAssetFactory>(device, lived.folder / "Assets"));
    AssetManager::Instance()->LoadEffects(device->GetImmediateContext());
    if (!null()) screen = std::make_unique<Screen>(device);
    EventBus::NextWorldGeneration();
    world = std::make_unique<World>(lived.folder / "Saves", "Bench", lived.folder / "Template");
    if (!world->Load(device, device->GetImmediateContext())) throw std::runtime_error("the world did not load");
    EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, kScreenWidth, kScreenHeight);
    world->Resume();
    render = world->GetRenderSystem();
    if (!render) throw std::runtime_error("no render system");
    FindPlayer();
    // The terrain around the player is made on its own thread over the
    // first frames; then, as behind the loading screen, every loaded
    // region is drawn once.
    // Its levels follow the player's distance and take a while under
    // load: the frames wait until every region holds the level it wants.
    const auto settling = std::chrono::steady_clock::now();
    for (int round = 0; round < 240 && !TerrainSettled(); ++round) {
      for (int frame = 0; frame < 10; ++frame) Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      MainThreadQueue::Instance().RunPending();
    }
    std::fprintf(stderr, "terrain of the loaded regions: %llu triangles, %s after %.0f s\n",
                 static_cast<unsigned long long>(TerrainTriangles()), TerrainSettled() ? "settled" : "NOT settled",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - settling).count());
    double share = 0;
    for (int frame = 0; frame < 400 && share < 1; ++frame) {
      Begin();
      share = render->PrepareView(world->GetRegionManager()->GetLoadedRegions(), 0.5);
      Finish();
      MainThreadQueue::Instance().RunPending();
    }
    std::fprintf(stderr, "prepared %.0f%% of the loaded regions\n", share * 100);
    // The far terrain beyond the loaded regions joins the view a region or
    // so a frame when frames are slow; here it joins at once, all around.
    render->SetNewRegionBudget(std::numeric_limits<double>::infinity());
    DrawFrame();
    render->SetNewRegionBudget(0.1);
    for (int frame = 0; frame < 4; ++frame) DrawFrame();
  }

  ~DrawnWorld() {
    world.reset();
    AssetManager::Instance()->UnloadWorldAssets();
    MainThreadQueue::Instance().RunPending();
    AssetManager::Instance()->SetDevice(nullptr);
  }

  bool null() const { return dynamic_cast<gfx::NullDevice*>(device.get()) != nullptr; }

  // Every region holds the level of detail the player's place asks for, and its model.
  bool TerrainSettled() {
    auto terrain = world->GetSystem<world::TerrainSystem>("TerrainSystem");
    if (!terrain) return true;
    const std::vector<std::uint32_t> wanted = terrain->WantedLevels(spawn.x, spawn.z);
    const int n = terrain->GetRegionsPerSide();
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) {
        const world::TerrainRegion& record = terrain->GetRecord(i, j);
        if (record.level.load() > wanted[static_cast<std::size_t>(i * n + j)] || !record.model) return false;
      }
    }
    return true;
  }

  std::uint64_t TerrainTriangles() {
    auto terrain = world->GetSystem<world::TerrainSystem>("TerrainSystem");
    std::uint64_t triangles = 0;
    if (!terrain) return 0;
    for (const auto& region : world->GetRegionManager()->GetLoadedRegions()) {
      const auto model = terrain->GetModel(region);
      if (!model) continue;
      for (const auto& mesh : model->meshes) {
        for (const auto& part : mesh->meshParts) triangles += part->indexCount / 3;
      }
    }
    return triangles;
  }

  void Update() {
    Begin();
    world->Update(1.0 / 60.0);
    Finish();
    MainThreadQueue::Instance().RunPending();
  }

  // The render system's frame to each of the four sides in turn; counts
  // the views some visible region was left out of.
  void DrawFrame() {
    static const math::float3 sides[] = {{1, -0.15f, 0}, {0, -0.15f, 1}, {-1, -0.15f, 0}, {0, -0.15f, -1}};
    for (const math::float3& side : sides) {
      Look(math::Normalize(side));
      DrawView();
    }
  }

  // The render system's frame along the player's present view direction.
  void DrawView() {
    Begin();
    render->Tick(1.0 / 60.0, world->GetRegionManager()->GetLoadedRegions());
    Finish();
    partialViews += render->DrewEveryVisibleRegion() ? 0 : 1;
  }

  int partialViews = 0;

  // Frames of every world system, as the game's frame runs them, without
  // the drawing: what the agents were told to do gets done.
  void TickWorld(int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      MainThreadQueue::Instance().RunPending();
      const world::RegionSet all = world->GetRegionManager()->GetAllRegions();
      for (const auto& system : world->GetTickedSystems()) system->TickOver(1.0 / 60.0, all);
    }
    MainThreadQueue::Instance().RunPending();
  }

  // The player takes the thing drawn as the game's model `asset` lying
  // nearest its spawn point, as a press of pick-up takes what the hint offers, and carries
  // it; its id, 0 when nothing was taken. What the player holds already
  // is kept when it is such a thing.
  std::uint32_t HoldNearest(const std::string& asset) {
    const std::int32_t wanted = world::GameAssetId(asset);
    const std::uint32_t holding = Held();
    RegionManager& regions = *world->GetRegionManager();
    std::uint32_t nearest = 0;
    float best = std::numeric_limits<float>::infinity();
    ComponentView<world::Position, world::Model> things(
        regions.typeTable.Bit<world::Position>() | regions.typeTable.Bit<world::Model>(), regions.GetAllRegions());
    regions.CollectView(things, 0, false);
    for (auto& thing : things) {
      const world::Model& shown = thing.Get<world::Model>();
      if (shown.modelAssetId != wanted || shown.assetSource != AssetManager::kGameSource) continue;
      if (thing.Get<world::Position>().id == holding) return holding;
      const float distance = math::Distance(thing.Get<world::Position>().position, spawn);
      if (distance < best) {
        best = distance;
        nearest = thing.Get<world::Position>().id;
      }
    }
    const auto carrier = world->GetSystem<world::AgentSystem>("AgentSystem");
    if (nearest == 0 || !carrier) return 0;
    const auto agentBit = static_cast<std::uint32_t>(regions.typeTable.Bit<world::Agent>());
    const auto collisionBit = static_cast<std::uint32_t>(regions.typeTable.Bit<world::Collision>());
    const world::RegionSet all = regions.GetAllRegions();
    bool taken = false;
    TaskManager::Instance().RunTask(
        Task("Bench_Take", LockSet(agentBit | collisionBit, agentBit, RegionManager::GetRegionIds(all)), [&] {
          if (const auto proxy = regions.GetProxy<world::Agent>(player)) {
            taken = carrier->TakeItem(proxy->Get<world::Agent>(), nearest);
          }
        }));
    // The taking runs among the world's deferred tasks; the frames after it
    // carry the thing before the eyes.
    if (taken) TickWorld(3);
    std::fprintf(stderr, "the player took the %s lying %.1f m from it\n", asset.c_str(), best);
    return Held() == nearest ? nearest : 0;
  }

  // What the player holds, 0 for nothing.
  std::uint32_t Held() {
    RegionManager& regions = *world->GetRegionManager();
    const auto agentBit = static_cast<std::uint32_t>(regions.typeTable.Bit<world::Agent>());
    const world::RegionSet all = regions.GetAllRegions();
    std::uint32_t held = 0;
    TaskManager::Instance().RunTask(Task("Bench_Held", LockSet(agentBit, 0, RegionManager::GetRegionIds(all)), [&] {
      if (const auto proxy = regions.GetProxy<world::Agent>(player)) held = proxy->Get<world::Agent>().heldItem;
    }));
    return held;
  }

  // 0 from the eyes, 1 from behind, as C switches them.
  void SetCameraMode(std::int32_t mode) {
    RegionManager& regions = *world->GetRegionManager();
    const auto playerBit = static_cast<std::uint32_t>(regions.typeTable.Bit<world::Player>());
    const world::RegionSet all = regions.GetAllRegions();
    TaskManager::Instance().RunTask(
        Task("Bench_Camera", LockSet(playerBit, playerBit, RegionManager::GetRegionIds(all)), [&] {
          if (const auto proxy = regions.GetProxy<world::Player>(player)) proxy->Get<world::Player>().cameraMode = mode;
        }));
  }

  // The eyes turned along `direction` (unit), and the frames in which the
  // hands carry what they hold to where the eyes now look.
  void LookAndCarry(math::float3 direction) {
    Look(direction);
    TickWorld(3);
  }

  // Moves the plants, the agents other than the player and the loose things
  // far under the world (out of the draw distance), or back.
  void LeaveOut(bool out) {
    if (out == leftOut) return;
    leftOut = out;
    RegionManager& regions = *world->GetRegionManager();
    const auto position = static_cast<std::uint32_t>(regions.typeTable.Bit<world::Position>());
    const auto model = static_cast<std::uint32_t>(regions.typeTable.Bit<world::Model>());
    const world::RegionSet all = regions.GetAllRegions();
    TaskManager::Instance().RunTask(Task("Bench_LeaveOut", LockSet(position | model, position, RegionManager::GetRegionIds(all)), [&] {
      ComponentView<world::Position, world::Model> view(position | model, all);
      regions.CollectView(view, 0, false);
      for (auto& entity : view) {
        world::Position& at = entity.Get<world::Position>();
        if (!LeftOutKind(entity.Mask(), entity.Get<world::Model>(), at.id)) continue;
        at.position.y += out ? -1.0e6f : 1.0e6f;
      }
    }));
  }

  // Counts the models within the draw distance of the spawn point.
  void PrintCensus() {
    RegionManager& regions = *world->GetRegionManager();
    const auto position = regions.typeTable.Bit<world::Position>();
    const auto model = regions.typeTable.Bit<world::Model>();
    ComponentView<world::Position, world::Model> view(position | model, regions.GetLoadedRegions());
    regions.CollectView(view, 0, false);
    std::map<std::pair<int, int>, CensusEntry> census;
    for (auto& entity : view) {
      const world::Position& at = entity.Get<world::Position>();
      if (math::Distance(at.position, spawn) > render->GetStaticDrawDistance()) continue;
      const world::Model& shown = entity.Get<world::Model>();
      CensusEntry& entry = census[{shown.assetSource, shown.modelAssetId}];
      const auto cmf = AssetManager::Instance()->GetModelById(shown.modelAssetId, shown.assetSource);
      if (entry.name.empty()) {
        entry.name = cmf ? cmf->GetName() : "(none)";
        entry.leftOut = LeftOutKind(entity.Mask(), shown, at.id);
        if (cmf) {
          for (const geometry::LodGroup& group : cmf->GetLodGroups()) {
            entry.levels += " " + std::to_string(Triangles(group)) + "@" + std::to_string(int(group.GetThreshold()));
          }
        }
      }
      ++entry.count;
      if (cmf && !cmf->GetLodGroups().empty()) {
        const float distance = math::Distance(at.position, spawn);
        const auto& groups = cmf->GetLodGroups();
        const geometry::LodGroup* chosen = groups.size() == 1 ? &groups.front() : nullptr;
        for (const auto& group : groups) {
          if (chosen == nullptr && distance <= group.GetThreshold()) chosen = &group;
        }
        if (chosen != nullptr) entry.triangles += Triangles(*chosen);
      }
    }
    std::fprintf(stderr, "models within the draw distance of the spawn point (%.1f, %.1f, %.1f):\n", spawn.x, spawn.y,
                 spawn.z);
    for (const auto& [key, entry] : census) {
      std::fprintf(stderr, "  %-16s source %d id %4d: %5d, %8llu triangles%s; levels%s\n", entry.name.c_str(), key.first,
                   key.second, entry.count, static_cast<unsigned long long>(entry.triangles),
                   entry.leftOut ? " (left out when bare)" : "", entry.levels.c_str());
    }
  }

  void Begin() {
    if (screen) screen->Begin();
  }
  void Finish() {
    if (!null()) glFinish();
  }

  std::shared_ptr<gfx::Device> device;
  std::unique_ptr<Screen> screen;
  std::unique_ptr<World> world;
  std::shared_ptr<world::RenderSystem> render;
  std::uint32_t player = 0;
  math::float3 spawn{0, 0, 0};
  bool leftOut = false;

 private:
  bool LeftOutKind(std::uint64_t mask, const world::Model& shown, std::uint32_t id) const {
    const auto& types = world->GetRegionManager()->typeTable;
    if ((mask & types.Bit<world::Plant>()) != 0) return true;
    if ((mask & types.Bit<world::Agent>()) != 0) return id != player;
    const auto cmf = AssetManager::Instance()->GetModelById(shown.modelAssetId, shown.assetSource);
    return cmf && shown.assetSource == AssetManager::kGameSource && kLooseThings.contains(cmf->GetName());
  }

  void FindPlayer() {
    RegionManager& regions = *world->GetRegionManager();
    const auto mask = regions.typeTable.Bit<world::Position>() | regions.typeTable.Bit<world::Player>() |
                      regions.typeTable.Bit<world::Agent>();
    ComponentView<world::Position, world::Player, world::Agent> players(mask, regions.GetAllRegions());
    regions.CollectView(players, 0, false);
    for (auto& found : players) {
      player = found.Get<world::Position>().id;
      spawn = found.Get<world::Position>().position;
    }
    if (player == 0) throw std::runtime_error("the world has no player");
    Look({1, 0, 0});
  }

  void Look(math::float3 direction) {
    RegionManager& regions = *world->GetRegionManager();
    const auto agentBit = static_cast<std::uint32_t>(regions.typeTable.Bit<world::Agent>());
    const world::RegionSet all = regions.GetAllRegions();
    TaskManager::Instance().RunTask(Task("Bench_Look", LockSet(agentBit, agentBit, RegionManager::GetRegionIds(all)), [&] {
      if (const auto proxy = regions.GetProxy<world::Agent>(player)) proxy->Get<world::Agent>().viewDirection = direction;
    }));
  }
};

// The drawn world of the device kind asked for, kept from one benchmark to
// the next of the same kind; the other kind's goes first. The last one is
// kept to the end of the process (the world's threads may outlive main).
DrawnWorld* Drawn(bool openGl, benchmark::State& state) {
  static DrawnWorld* kept = nullptr;
  static bool keptOpenGl = false;
  static bool censusPrinted = false;
  if (kept != nullptr && keptOpenGl == openGl) return kept;
  delete kept;
  kept = nullptr;
  std::shared_ptr<gfx::Device> device;
  if (openGl) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      state.SkipWithError((std::string("no SDL video: ") + SDL_GetError()).c_str());
      return nullptr;
    }
    device = gfx::CreateOpenGLDevice();
  } else {
    device = gfx::CreateNullDevice();
  }
  kept = new DrawnWorld(std::move(device));
  keptOpenGl = openGl;
  if (!censusPrinted) {
    kept->PrintCensus();
    censusPrinted = true;
  }
  return kept;
}

std::uint64_t NullTriangles(const gfx::NullDevice& device) {
  std::uint64_t triangles = 0;
  for (const gfx::NullDraw& draw : device.Draws()) {
    if (draw.topology == gfx::PrimitiveTopology::TriangleList) triangles += std::uint64_t(draw.count / 3) * draw.instances;
  }
  return triangles;
}

// Seconds of a drawing, and per view draws (recording device) and triangles.
struct Sample {
  double seconds = 0, draws = 0, triangles = 0;
};

// One drawing of `views` views by `draw`: seconds, and per view draws and triangles.
Sample Measure(DrawnWorld& drawn, int views, const std::function<void()>& draw) {
  auto* recording = dynamic_cast<gfx::NullDevice*>(drawn.device.get());
  GLuint query = 0;
  if (recording) {
    recording->ClearCalls();
    recording->ClearDraws();
  } else {
    glGenQueries(1, &query);
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
  }
  Sample sample;
  const auto start = std::chrono::steady_clock::now();
  draw();
  sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (recording) {
    sample.draws = static_cast<double>(recording->Draws().size()) / views;
    sample.triangles = static_cast<double>(NullTriangles(*recording)) / views;
    recording->ClearCalls();
    recording->ClearDraws();
  } else {
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint64 primitives = 0;
    glGetQueryObjectui64v(query, GL_QUERY_RESULT, &primitives);
    glDeleteQueries(1, &query);
    sample.triangles = static_cast<double>(primitives) / views;
  }
  return sample;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each iteration draws the frame with everything shipped and the bare one
// (plants, agents and loose things left out), in turn, so that both meet
// the same load; the counters are medians (the world's own threads, the
// plants' update, hold the frame's regions now and then): all_ms and
// bare_ms per view, ratio (all / bare, per iteration), and per view the
// draws (recording device) and triangles of each. Argument 0: as the game
// draws; 1: every level of detail drawn whole; 2: each instance drawn alone.
void BM_ShippedFrame(benchmark::State& state, bool openGl) {
  DrawnWorld* world = Drawn(openGl, state);
  if (world == nullptr) return;
  DrawnWorld& drawn = *world;
  drawn.render->SetDetailTolerance(state.range(0) == 1 ? 0.0f : 1.0f);
  drawn.render->SetInstancedDrawing(state.range(0) != 2);
  for (const bool bare : {false, true}) {
    drawn.LeaveOut(bare);
    drawn.DrawFrame();
  }
  drawn.partialViews = 0;
  std::vector<double> all, bare, ratios;
  Sample allSum, bareSum;
  int iteration = 0;
  for (auto _ : state) {
    Sample samples[2];
    const bool bareFirst = iteration++ % 2 == 1;
    for (const bool leftOut : {bareFirst, !bareFirst}) {
      drawn.LeaveOut(leftOut);
      samples[leftOut ? 1 : 0] = Measure(drawn, 4, [&] { drawn.DrawFrame(); });
    }
    all.push_back(samples[0].seconds / 4);
    bare.push_back(samples[1].seconds / 4);
    ratios.push_back(samples[0].seconds / samples[1].seconds);
    allSum.draws += samples[0].draws;
    allSum.triangles += samples[0].triangles;
    bareSum.draws += samples[1].draws;
    bareSum.triangles += samples[1].triangles;
  }
  drawn.LeaveOut(false);
  drawn.render->SetDetailTolerance(1);
  drawn.render->SetInstancedDrawing(true);
  const double n = std::max(1.0, static_cast<double>(all.size()));
  state.counters["all_ms"] = Median(all) * 1000;
  state.counters["bare_ms"] = Median(bare) * 1000;
  state.counters["ratio"] = Median(ratios);
  if (!openGl) {
    state.counters["draws_all"] = allSum.draws / n;
    state.counters["draws_bare"] = bareSum.draws / n;
  }
  state.counters["tris_all"] = allSum.triangles / n;
  state.counters["tris_bare"] = bareSum.triangles / n;
  // Views with a visible region not drawn yet (see SetNewRegionBudget); 0 when whole.
  state.counters["partial_views"] = drawn.partialViews;
}

// The player at the spot of BM_ShippedFrame holding the shipped pickaxe
// (the one lying nearest), drawn on OpenGL along +z, level (argument 0) or
// that many degrees down: from its eyes (camera mode 0, the pickaxe in the
// hand) and from behind (mode 1, the player and the pickaxe where the world
// holds them, see-through round the middle of the view). Each iteration
// draws one view in each mode, in turn, which goes first alternating, so
// both meet the same load; both are drawn twice before. The counters are
// medians per view: eyes_ms, behind_ms, ratio (behind_ms / eyes_ms), and
// the triangles the driver generated (tris_eyes, tris_behind).
void BM_BehindView(benchmark::State& state) {
  constexpr std::int32_t kFromTheEyes = 0, kFromBehind = 1;
  DrawnWorld* world = Drawn(true, state);
  if (world == nullptr) return;
  DrawnWorld& drawn = *world;
  const std::uint32_t pickaxe = drawn.HoldNearest("pickaxe");
  if (pickaxe == 0) {
    state.SkipWithError("the player did not take a pickaxe");
    return;
  }
  const float pitch = static_cast<float>(state.range(0)) * 3.14159265f / 180;
  drawn.LookAndCarry({0, -std::sin(pitch), std::cos(pitch)});
  for (const std::int32_t mode : {kFromTheEyes, kFromBehind}) {
    drawn.SetCameraMode(mode);
    drawn.DrawView();
    drawn.DrawView();
  }
  drawn.partialViews = 0;
  std::vector<double> eyes, behind, eyesTriangles, behindTriangles;
  int iteration = 0;
  for (auto _ : state) {
    const bool behindFirst = iteration++ % 2 == 1;
    for (const bool fromBehind : {behindFirst, !behindFirst}) {
      drawn.SetCameraMode(fromBehind ? kFromBehind : kFromTheEyes);
      const Sample sample = Measure(drawn, 1, [&] { drawn.DrawView(); });
      (fromBehind ? behind : eyes).push_back(sample.seconds);
      (fromBehind ? behindTriangles : eyesTriangles).push_back(sample.triangles);
    }
  }
  drawn.SetCameraMode(kFromTheEyes);
  if (drawn.Held() != pickaxe) {
    state.SkipWithError("the player let go of the pickaxe");
    return;
  }
  state.counters["eyes_ms"] = Median(eyes) * 1000;
  state.counters["behind_ms"] = Median(behind) * 1000;
  state.counters["ratio"] = Median(eyes) > 0 ? Median(behind) / Median(eyes) : 0;
  state.counters["tris_eyes"] = Median(eyesTriangles);
  state.counters["tris_behind"] = Median(behindTriangles);
  state.counters["partial_views"] = drawn.partialViews;
}

// Fixed iterations: each benchmark runs once, on the world kept for its device.
BENCHMARK_CAPTURE(BM_ShippedFrame, recording, false)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(25);
BENCHMARK_CAPTURE(BM_ShippedFrame, opengl, true)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_BehindView)->Arg(0)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
