// The first frames of a world just loaded, on OpenGL (needs a display, e.g.
// xvfb-run): the shipped world template generated, saved and loaded as the
// game does, then frames drawn at once, each bound, cleared and flushed as
// the game's frame is. Reported per run: the first frame's and the longest
// frame's seconds, and the frames and seconds until the whole view is
// drawn. Argument 0: every region new to the view is drawn in its first
// frame; 1: the render system's own budget for new regions. Each is run in a
// process of its own (--benchmark_filter), since the driver keeps what it
// compiled for the process.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/main_thread_queue.h"
#include "core/task_manager.h"
#include "platform/gfx/device.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "render/render_system.h"
#include "tools/converter/zev/zev_model_converter.h"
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
struct Screen {
  explicit Screen(const std::shared_ptr<gfx::Device>& device) : context(device->GetImmediateContext()) {
    gfx::Texture2DDesc desc;
    desc.width = kScreenWidth;
    desc.height = kScreenHeight;
    desc.format = gfx::Format::R8G8B8A8_UNORM;
    desc.renderTarget = true;
    colour = device->CreateTexture2D(desc);
    rtv = device->CreateRenderTargetView(*colour);
    desc.format = gfx::Format::D24_UNORM_S8_UINT;
    desc.renderTarget = false;
    desc.depthStencil = true;
    depth = device->CreateTexture2D(desc);
    dsv = device->CreateDepthStencilView(*depth);
  }
  void Begin() {
    const float blue[4] = {100 / 255.0f, 149 / 255.0f, 237 / 255.0f, 1};
    context->ClearRenderTargetView(*rtv, blue);
    context->ClearDepthStencilView(*dsv, 1, 0);
    context->OMSetRenderTargets(rtv.get(), dsv.get());
    context->RSSetViewports(gfx::Viewport{0, 0, float(kScreenWidth), float(kScreenHeight), 0, 1});
  }
  std::shared_ptr<gfx::DeviceContext> context;
  std::shared_ptr<gfx::Texture2D> colour, depth;
  std::shared_ptr<gfx::RenderTargetView> rtv;
  std::shared_ptr<gfx::DepthStencilView> dsv;
};

void BM_FirstFrames(benchmark::State& state) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError((std::string("no SDL video: ") + SDL_GetError()).c_str());
    return;
  }
  std::shared_ptr<gfx::Device> device = gfx::CreateOpenGLDevice();
  Screen screen(device);
  TaskManager::Instance();

  std::string pattern = (fs::temp_directory_path() / "first_frame_bench_XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  const fs::path folder = pattern;
  const fs::path data = PROJECT_DATA_DIR;
  fs::copy(data / "Assets", folder / "Assets", fs::copy_options::recursive);
  fs::copy(data / "Config" / "World", folder / "Template", fs::copy_options::recursive);
  WriteFile(folder / "Template" / "world.json", "{\"width\":" + std::to_string(kWidth) +
                                                    ",\"regionWidth\":64,\"loadRange\":192,\"preSimulation\":false}");

  // The game's start-up: model files, the device and its preset effects.
  auto converter = std::make_shared<ZevModelConverter>(folder / "Assets");
  converter->SetDumpOutput({});
  AssetManager::Instance()->SetModelConverter(converter);
  AssetManager::Instance()->LoadGameAssets(folder / "Assets");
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
  double first = 0, longest = 0, toWhole = 0;
  int framesToWhole = 0;
  for (auto _ : state) {
    EventBus::NextWorldGeneration();
    auto world = std::make_unique<World>(folder / "Saves", "Bench", folder / "Template");
    world->Load(device, device->GetImmediateContext());
    EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, kScreenWidth, kScreenHeight);
    bench_support::MovePlayerToTheMiddle(*world);
    world->Resume();
    auto render = world->GetSystem<world::RenderSystem>("RenderSystem");
    if (!render) throw std::runtime_error("no render system");
    if (!budgeted) render->SetNewRegionBudget(std::numeric_limits<double>::infinity());

    double total = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
      const auto start = std::chrono::steady_clock::now();
      screen.Begin();
      world->Update(1.0 / 60.0);
      screen.context->Flush();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      MainThreadQueue::Instance().RunPending();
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
  state.counters["first_s"] = first;
  state.counters["longest_s"] = longest;
  state.counters["frames_to_whole_view"] = framesToWhole;
  state.counters["seconds_to_whole_view"] = toWhole;

  AssetManager::Instance()->SetDevice(nullptr);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace

BENCHMARK(BM_FirstFrames)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
