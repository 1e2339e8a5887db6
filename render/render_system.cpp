/*
 * Runs the frame: it finds the camera's entity, works out the view, collects the visible instances
 * and draws them. UpdateRegions sets the device states and runs Render as a task that holds locks
 * on the components it touches. Render first resets the frame's members, then the collecting steps
 * fill them, and the drawing steps read them last. PrepareView sends given regions down the same
 * path with culling off, to get them drawn ahead of need. Event listeners clear region lists and
 * resize the projection between these steps.
 */
#include "render/render_system.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <string>
#include <utility>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/said_once.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "platform/clock.h"
#include "platform/gfx/device.h"
#include "platform/keyboard.h"
#include "platform/virtual_keys.h"
#include "render/camera.h"
#include "world/agent.h"
#include "world/component_view.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/terrain/terrain_system.h"
#include "world/world.h"

namespace world {

namespace math = platform::math;
namespace gfx = platform::gfx;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// One tracker serves every RenderSystem. It is not owned here, so whoever sets it must keep it
// alive or set null first.
std::atomic<const platform::KeyboardStateTracker*> keyTracker{nullptr};

float ConfigFloat(const JsonParser& config, const char* key) { return config.Get(key).Get<float>(); }

// A null context stays null rather than becoming an empty wrapper, because the drawing code tests
// for it.
std::shared_ptr<gfx::FilteredContext> Filtered(std::shared_ptr<gfx::DeviceContext> context) {
  return context ? std::make_shared<gfx::FilteredContext>(std::move(context)) : nullptr;
}

}  // namespace

RenderSystem::RenderSystem(std::string registrationName, World* world, std::shared_ptr<gfx::Device> graphicsDevice,
                           std::shared_ptr<gfx::DeviceContext> deviceContext)
    : WorldSystem(std::move(registrationName), world),
      clock(platform::SteadyClock()),
      device(std::move(graphicsDevice)),
      context(Filtered(std::move(deviceContext))) {
  terrain = world->GetSystem<TerrainSystem>("TerrainSystem");
  LoadOcean();

  // The listeners hold the shared target, not this system, so a call that comes after the system
  // is gone finds a null pointer instead of a dead object.
  listenerTarget->system = this;
  const std::int32_t generation = EventBus::worldGeneration.load();
  EventBus::AddListener<std::shared_ptr<Region>>(
      event_id::RegionUnloaded,
      [target = listenerTarget](std::shared_ptr<Region> region) {
        std::lock_guard lock(target->mutex);
        if (target->system == nullptr) return;
        target->system->ClearRegionLists(region);
        target->system->ForgetDrawnRegion(region);
      },
      generation, false);
  EventBus::AddListener<std::shared_ptr<Region>, std::uint32_t, std::uint64_t>(
      event_id::EntityMaskChanged,
      [target = listenerTarget](std::shared_ptr<Region> region, std::uint32_t, std::uint64_t mask) {
        std::lock_guard lock(target->mutex);
        if (target->system != nullptr && mask != 0) target->system->ClearRegionLists(region);
      },
      generation, false);
  EventBus::AddListener<std::int32_t, std::int32_t>(
      event_id::OutputSize,
      [target = listenerTarget](std::int32_t width, std::int32_t height) {
        std::lock_guard lock(target->mutex);
        if (target->system != nullptr) target->system->SetViewport(width, height);
      },
      generation, false);

  InitRegionLists();
  // SetViewport builds the projection from fovY and the clip distances, so they are in place
  // before RenderSystemCreated tells others that the system is ready.
  staticDrawDistance = ConfigFloat(config, "staticDrawDistance");
  clipNear = ConfigFloat(config, "clipNear");
  clipFar = ConfigFloat(config, "clipFar");
  fovY = ConfigFloat(config, "fov") * kDegreesToRadians;
  lastFrameMilliseconds = 0;
  EventBus::Raise<>(event_id::RenderSystemCreated);
}

// Taking the lock waits for a listener that is still running. Those that come later see null and
// return.
RenderSystem::~RenderSystem() {
  std::lock_guard lock(listenerTarget->mutex);
  listenerTarget->system = nullptr;
}

void RenderSystem::SetKeyTracker(const platform::KeyboardStateTracker* tracker) { keyTracker.store(tracker); }

void RenderSystem::SetClock(std::shared_ptr<platform::Clock> newClock) { clock = std::move(newClock); }

// The states are made again by the next PrepareStates. The ocean is built on the asset manager's
// device, not on the one passed here, so the manager needs its new device before this call.
void RenderSystem::SetDevice(std::shared_ptr<gfx::Device> graphicsDevice,
                             std::shared_ptr<gfx::DeviceContext> deviceContext) {
  device = std::move(graphicsDevice);
  context = Filtered(std::move(deviceContext));
  states.reset();
  statesDevice.reset();
  depthGreaterEqual.reset();
  LoadOcean();
}

void RenderSystem::LoadOcean() {
  // Dropped first, so that each early way out leaves no ocean from an earlier device.
  ocean.reset();
  AssetManager* assets = AssetManager::Instance();
  const std::shared_ptr<gfx::Device>& assetDevice = assets->GetDevice();
  // Without a device no device model can be made; the ocean is then not drawn.
  if (!assetDevice) return;
  if (const std::shared_ptr<geometry::CMF> model = assets->GetModelByName("ocean", AssetManager::kGameSource)) {
    ocean = model->GetLodModel(assetDevice.get(), 0.0f);
  } else {
    SayOnce("The game model \"ocean\" is missing from the game's assets; no sea is drawn");
  }
}

void RenderSystem::InitRegionLists() {
  if (regionManager == nullptr) return;
  // A region that already has lists keeps them, as try_emplace changes nothing there.
  for (const auto& region : regionManager->GetAllRegions()) regionLists.try_emplace(region);
}

void RenderSystem::SetViewport(std::int32_t width, std::int32_t height) {
  // A minimised window reports 0; sizes below 1 count as 1.
  aspect = static_cast<float>(std::max(width, 1)) / static_cast<float>(std::max(height, 1));
  projection = math::float4x4::PerspectiveFovRH(fovY, aspect, clipNear, clipFar);
  // The height one pixel covers at distance 1. A view of 60 degrees and 1080 pixels gives 2 *
  // 0.577 / 1080, about 0.00107.
  pixelAngle = 2.0f * std::tan(fovY / 2) / static_cast<float>(std::max(height, 1));
}

void RenderSystem::PrepareStates() {
  if (!device || !context) return;
  context->Forget();
  // Made once per device: every model draw sets its own states anyway.
  if (!states || statesDevice != device) {
    states = std::make_shared<gfx::CommonStates>(device);
    statesDevice = device;
    gfx::DepthStencilDesc depth;
    depth.depthEnable = true;
    depth.depthWrite = true;
    // A pixel passes when its depth is at least the stored one, so the larger depth value wins.
    depth.depthFunc = gfx::Comparison::GreaterEqual;
    depth.stencilEnable = false;
    depthGreaterEqual = device->CreateDepthStencilState(depth);
  }
  gfx::SamplerState* sampler = states->LinearWrap();
  context->PSSetSamplers(0, 1, &sampler);
  context->RSSetState(states->CullCounterClockwise());
  const float blendFactor[4] = {0, 0, 0, 1};
  context->OMSetBlendState(states->AlphaBlend(), blendFactor, 0xFFFFFFFF);
  context->OMSetDepthStencilState(depthGreaterEqual.get(), 0);
}

void RenderSystem::UpdateRegions(const double&, const RegionSet& regions) {
  PrepareStates();
  // Read before the region check below, so the key also works while there is no region manager.
  if (const platform::KeyboardStateTracker* tracker = keyTracker.load()) {
    if (tracker->IsKeyPressed(platform::vk::F2)) wireframe = !wireframe;
  }
  if (regionManager == nullptr) return;
  const ComponentTypeTable& types = regionManager->typeTable;
  const std::uint32_t written = static_cast<std::uint32_t>(types.Bit<Position>() | types.Bit<Player>() |
                                                           types.Bit<Model>() | types.Bit<Agent>());
  // The moving-model query reads (and may load) Movement as well.
  const std::uint32_t read = written | static_cast<std::uint32_t>(types.Bit<Movement>());
  // The task captures only this, so Render takes its regions from the member. It must have
  // finished when RunTask returns, because the member is cleared right after.
  taskRegions = regions;
  TaskManager::Instance().RunTask(
      Task("RenderSystem", LockSet(read, written, RegionManager::GetRegionIds(regions)), [this] { Render(); }));
  taskRegions.clear();
}

// Zero serves as "no entity" in the ids set below, and ListInstance tests for it. An instance that
// matches one of them is hidden or set aside for its own drawing step instead of joining the
// region lists.
void RenderSystem::Render() {
  if (context) context->Forget();
  Position position;
  Agent agent;
  Player player;
  if (regionManager != nullptr) {
    const ComponentTypeTable& types = regionManager->typeTable;
    EntityQuery<Position, Player, Agent> cameras(types.Bit<Position>() | types.Bit<Player>() | types.Bit<Agent>(),
                                                 taskRegions);
    regionManager->CollectView(cameras, 0, false);
    // If several entities match, the last one is the camera; if none does, the default values
    // stand.
    for (const auto& entity : cameras) {
      position = entity.Get<Position>();
      player = entity.Get<Player>();
      agent = entity.Get<Agent>();
    }
  }

  // Seen from its own eye, the camera's entity would fill the lower view and
  // hide what it holds; from behind (third person) it is drawn, and so is
  // what it holds, where the world holds it and at its own size: the hand
  // drawing is the eye's own.
  const bool firstPerson = player.cameraMode == 0;
  hiddenEntity = firstPerson ? position.id : 0;
  // From behind the camera looks along the entity's own line of sight,
  // through it and what it holds: they are drawn see-through round the
  // middle of the view, where the cross is. Preparing draws them as any
  // other thing.
  const bool fromBehind = player.cameraMode == 1 && !preparing;
  seenThroughBody = fromBehind ? position.id : 0;
  seenThroughHeld = fromBehind ? agent.heldItem : 0;
  seenThrough.clear();
  aimMarker = player.indicatorEntity;
  aimMarkerInstance.reset();
  heldThing = firstPerson ? agent.heldItem : 0;
  heldModel.reset();
  heldTurn = agent.heldOrientation;
  holderEye = position.position + agent.eyeOffset;
  holderDirection = agent.viewDirection;
  // These lookups are emptied here and again after drawing, so an entry never serves two frames.
  frameModels.clear();
  lastFrameEntry = nullptr;
  frameDetailModels.clear();
  const math::float3 zero{0, 0, 0};
  // A new player looks nowhere until the mouse first moves; preparing draws
  // all around it anyway, so any direction will do.
  math::float3 direction = agent.viewDirection;
  if (preparing && direction == zero) direction = {1, 0, 0};
  // Without a direction or a region manager nothing is collected or drawn, yet the frame still
  // counts for the frame rate.
  if (!(direction == zero) && regionManager != nullptr) {
    const render::CameraPlacement camera =
        render::PlaceCamera(player.cameraMode, position.position, agent.eyeOffset, direction);
    view = math::float4x4::LookAtRH(camera.eye, camera.focus, {0, 1, 0});
    frustum = render::CullingFrustum(fovY, aspect, clipNear, clipFar, camera);

    if (preparing) {
      visibleRegions.clear();
      // Preparing takes every region of the task, whether the frustum meets it or not.
      visibleRegions.insert(taskRegions.begin(), taskRegions.end());
    } else {
      CullRegions();
    }
    // A copy, because DrawPasses takes the vector over while visibleRegions keeps its content.
    std::vector<std::shared_ptr<Region>> regions(visibleRegions.begin(), visibleRegions.end());
    // Emptied, not dropped: the lists keep their room for the next frame.
    for (auto& [region, lists] : regionLists) lists.Clear();
    // Both collecting calls must come before the drawing: besides the region lists they fill
    // heldModel, seenThrough and aimMarkerInstance.
    CollectMovingModels(camera.eye);
    CollectStaticModels(camera.eye);
    const RegionInstanceMap jobs = CollectVoxelJobs(camera.eye, frustum);
    DrawPasses(std::move(regions), camera.eye, jobs);
    DrawHeldThing();
    DrawAimMarker(camera.eye);
  }
  frameModels.clear();
  lastFrameEntry = nullptr;
  frameDetailModels.clear();
  if (!preparing) ReportFrameRate();
}

// Draws the regions under a budget of its own, then puts the frame's budget back. The result is
// the share of them found in drawnRegions, so 3 of 4 give 0.75 and a caller can repeat the call
// until it reaches 1. No regions count as done, which also avoids dividing by zero.
double RenderSystem::PrepareView(const RegionSet& regions, double seconds) {
  if (regions.empty()) return 1;
  const double frameBudget = newRegionBudget;
  newRegionBudget = seconds;
  preparing = true;
  UpdateRegions(0, regions);
  preparing = false;
  newRegionBudget = frameBudget;
  std::size_t drawn = 0;
  for (const auto& region : regions) drawn += drawnRegions.contains(region.get()) ? 1 : 0;
  return static_cast<double>(drawn) / static_cast<double>(regions.size());
}

void RenderSystem::ReportFrameRate() {
  std::int64_t ticks = 0;
  if (clock) clock->QueryCounter(ticks);
  // Ticks are cut to whole milliseconds before the subtraction, so a fraction lost in one frame
  // turns up in a later one. Frames 160000 ticks apart take 16 ms, and twenty of them give a rate
  // of 62.
  const std::int64_t now = ticks / 10000;
  const auto frameTime = static_cast<std::int32_t>(now - lastFrameMilliseconds);
  const std::int32_t rate = frameTimes.Add(frameTime);
  EventBus::Raise<std::string, std::string>(event_id::DiagnosticValue, "Framerate", std::to_string(rate));
  lastFrameMilliseconds = now;
}

}  // namespace world
