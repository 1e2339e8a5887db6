// The first frames of a world just loaded, on OpenGL (needs a display, e.g.
// xvfb-run): the shipped world template generated, saved and loaded as the
// game does, then frames drawn at once, each bound, cleared and finished (a
// presented frame waits for its drawing). Reported per run: the load's
// seconds, the first frame's and the longest frame's seconds, and the frames
// and seconds until the whole view is drawn; on the standard error, where
// the time of the longest frames went (each world system's tick, the render
// system's, the driver finishing the drawing).
//
// Argument 0: every region new to the view is drawn in its first frame; 1:
// the render system's own budget for new regions; 2: as the game does, the
// loading screen's frames first prepare the loaded regions (PrepareView,
// 0.1 s a frame; reported apart as prepare_*), then the budgeted frames.
// Each is run in a process of its own (--benchmark_filter), since the
// driver keeps what it compiled for the process; MESA_SHADER_CACHE_DISABLE
// gives a first start's compiles.
#include <SDL.h>
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/screen_target.h"
#include "assets/manager/asset_manager.h"
#include "bench/shipped_game_folder.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/main_thread_queue.h"
#include "core/task_manager.h"
#include "platform/gfx/device.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "render/render_system.h"
#include "world/agent.h"
#include "world/component_view.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"
#include "bench/world_player_support.h"

namespace fs = std::filesystem;
namespace gfx = platform::gfx;

namespace {

constexpr int kWidth = 512;
constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
constexpr int kFrames = 240;
constexpr int32_t kSeed = 38;

void WriteFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// The game's window target: colour and depth of the screen's size.
struct Screen : bench_support::ScreenTarget {
  explicit Screen(const std::shared_ptr<gfx::Device>& device) : ScreenTarget(device, kScreenWidth, kScreenHeight) {}
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One frame's seconds, by the piece that spent them.
struct FrameParts {
  int frame = 0;
  double total = 0;
  std::vector<std::pair<std::string, double>> parts;
};

// World::Update's frame, timed system by system: every world system over
// the whole grid, then the render system over the loaded regions.
FrameParts TimedUpdate(World& world, double elapsed) {
  FrameParts frame;
  const world::RegionSet all = world.GetRegionManager()->GetAllRegions();
  for (const auto& system : world.GetTickedSystems()) {
    const auto start = std::chrono::steady_clock::now();
    system->TickOver(elapsed, all);
    frame.parts.emplace_back(system->GetName(), SecondsSince(start));
  }
  const auto start = std::chrono::steady_clock::now();
  world.GetRenderSystem()->Tick(elapsed, world.GetRegionManager()->GetLoadedRegions());
  frame.parts.emplace_back("Render", SecondsSince(start));
  return frame;
}

void PrintLongestFrames(std::vector<FrameParts> frames, bool budgeted) {
  constexpr std::size_t kShown = 6;
  constexpr double kShownPart = 0.005;
  std::sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) { return a.total > b.total; });
  frames.resize(std::min(frames.size(), kShown));
  std::fprintf(stderr, "longest frames (%s):\n", budgeted ? "budget" : "no budget");
  for (const FrameParts& frame : frames) {
    std::fprintf(stderr, "  frame %3d %7.3f s:", frame.frame, frame.total);
    for (const auto& [name, seconds] : frame.parts) {
      if (seconds >= kShownPart) std::fprintf(stderr, " %s %.3f", name.c_str(), seconds);
    }
    std::fprintf(stderr, "\n");
  }
}

void BM_FirstFrames(benchmark::State& state) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError((std::string("no SDL video: ") + SDL_GetError()).c_str());
    return;
  }
  std::shared_ptr<gfx::Device> device = gfx::CreateOpenGLDevice();
  Screen screen(device);
  TaskManager::Instance();

  const fs::path folder = bench_support::MakeShippedGameFolder("first_frame_bench");
  WriteFile(folder / "Template" / "world.json", "{\"width\":" + std::to_string(kWidth) +
                                                    ",\"regionWidth\":64,\"loadRange\":192,\"preSimulation\":false}");

  // The game's start-up: model files, the device and its preset effects.
  bench_support::LoadShippedAssets(folder);
  AssetManager::Instance()->SetDevice(device, std::make_shared<gfx::DeviceAssetFactory>(device, folder / "Assets"));
  AssetManager::Instance()->LoadEffects(device->GetImmediateContext());

  EventBus::NextWorldGeneration();
  {
    auto generated = std::make_unique<World>(folder / "Saves", "Bench", folder / "Template");
    generated->Create(kSeed, {});
  }
  AssetManager::Instance()->UnloadWorldAssets();
  MainThreadQueue::Instance().RunPending();

  const bool budgeted = state.range(0) != 0;
  double load = 0, first = 0, longest = 0, toWhole = 0;
  int prepareFrames = 0;
  double prepareSeconds = 0, prepareLongest = 0;
  std::vector<FrameParts> frames;
  int framesToWhole = 0;
  for (auto _ : state) {
    EventBus::NextWorldGeneration();
    const auto loadStart = std::chrono::steady_clock::now();
    auto world = std::make_unique<World>(folder / "Saves", "Bench", folder / "Template");
    world->Load(device, device->GetImmediateContext());
    load = SecondsSince(loadStart);
    EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, kScreenWidth, kScreenHeight);
    bench_support::MovePlayerToTheMiddle(*world);
    world->Resume();
    auto render = world->GetSystem<world::RenderSystem>("RenderSystem");
    if (!render) throw std::runtime_error("no render system");
    if (!budgeted) render->SetNewRegionBudget(std::numeric_limits<double>::infinity());

    if (state.range(0) == 2) {
      double share = 0;
      while (share < 1 && prepareFrames < kFrames) {
        const auto start = std::chrono::steady_clock::now();
        screen.Begin();
        share = render->PrepareView(world->GetRegionManager()->GetLoadedRegions(), 0.1);
        glFinish();
        const double seconds = SecondsSince(start);
        MainThreadQueue::Instance().RunPending();
        ++prepareFrames;
        prepareSeconds += seconds;
        prepareLongest = std::max(prepareLongest, seconds);
      }
    }

    double total = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
      const auto start = std::chrono::steady_clock::now();
      screen.Begin();
      FrameParts parts = TimedUpdate(*world, 1.0 / 60.0);
      const auto finishStart = std::chrono::steady_clock::now();
      glFinish();
      parts.parts.emplace_back("finish", SecondsSince(finishStart));
      const double seconds = SecondsSince(start);
      const auto queueStart = std::chrono::steady_clock::now();
      MainThreadQueue::Instance().RunPending();
      parts.parts.emplace_back("main-thread queue", SecondsSince(queueStart));
      parts.frame = frame;
      parts.total = seconds;
      frames.push_back(std::move(parts));
      total += seconds;
      if (frame == 0) first = seconds;
      longest = std::max(longest, seconds);
      if (framesToWhole == 0 && render->DrewEveryVisibleRegion() && !render->GetVisibleRegions().empty()) {
        framesToWhole = frame + 1;
        toWhole = total;
      }
    }
    state.SetIterationTime(total);
    world.reset();
    AssetManager::Instance()->UnloadWorldAssets();
    MainThreadQueue::Instance().RunPending();
  }
  PrintLongestFrames(std::move(frames), budgeted);
  state.counters["load_s"] = load;
  if (state.range(0) == 2) {
    state.counters["prepare_frames"] = prepareFrames;
    state.counters["prepare_s"] = prepareSeconds;
    state.counters["prepare_longest_s"] = prepareLongest;
  }
  state.counters["first_s"] = first;
  state.counters["longest_s"] = longest;
  state.counters["frames_to_whole_view"] = framesToWhole;
  state.counters["seconds_to_whole_view"] = toWhole;

  AssetManager::Instance()->SetDevice(nullptr);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace

BENCHMARK(BM_FirstFrames)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
