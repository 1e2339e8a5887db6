#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/gfxkit/common_states.h"
#include "platform/gfxkit/filtered_context.h"
#include "platform/gfxkit/model.h"
#include "platform/math/bounding_volumes.h"
#include "platform/math/matrix.h"
#include "render/frame_rate.h"
#include "render/instance_batches.h"
#include "render/render_instance.h"
#include "render/view_middle.h"
#include "world/world_system.h"

namespace geometry {
class CMF;
class LodGroup;
}  // namespace geometry

namespace platform {
class Clock;
class KeyboardStateTracker;
}  // namespace platform

namespace world {

class TerrainSystem;
struct Model;
struct Position;

// Draws the loaded regions each frame from the player's camera: culls the
// regions against the view, lists the model instances within the draw
// distance, draws terrain and models front to back, the ocean, then the
// transparent parts back to front, last the player's aim marker over all
// of it, and reports the frame rate (event 18).
// Registered as "RenderSystem" when a world is loaded and ticked after the
// other world systems with the loaded regions. Its lists and matrices are
// used by the task and by its event listeners, all on the main thread.
class RenderSystem : public WorldSystem {
 public:
  // A region's terrain model; empty draws nothing.
  using TerrainModelSource =
      std::function<std::shared_ptr<platform::gfx::Model>(const std::shared_ptr<Region>& region)>;

  // Reads "staticDrawDistance", "clipNear", "clipFar" and "fov" (degrees),
  // holds the "TerrainSystem" and the game's "ocean" model, lists every
  // region of the world, listens to events 2, 3 and 9 of this world and
  // raises event 34.
  RenderSystem(std::string registrationName, World* world, std::shared_ptr<platform::gfx::Device> device,
               std::shared_ptr<platform::gfx::DeviceContext> context);
  ~RenderSystem() override;

  std::string GetName() override { return "Render"; }
  // Prepares the states, toggles wireframe on F2 and runs the task
  // "RenderSystem" over the regions.
  void UpdateRegions(const double& elapsed, const RegionSet& regions) override;

  // After a device loss: the states and the ocean are made again for it.
  void SetDevice(std::shared_ptr<platform::gfx::Device> device,
                 std::shared_ptr<platform::gfx::DeviceContext> context);

  // The game's keyboard tracker, read for F2; none by default.
  static void SetKeyTracker(const platform::KeyboardStateTracker* tracker);
  // Region terrain models; until the terrain system offers them none are drawn.
  void SetTerrainModelSource(TerrainModelSource source) { terrainModels = std::move(source); }
  // The clock of the frame-rate report (the steady clock by default).
  void SetClock(std::shared_ptr<platform::Clock> clock);
  // A region drawn for the first time makes its device resources then
  // (terrain and model buffers, textures, shader variants), which for a
  // whole view at once freezes the window. So new regions join the drawn
  // ones nearest first, each frame only until its drawing has taken this
  // long (at least one a frame); those already drawn are drawn every frame.
  void SetNewRegionBudget(double seconds) { newRegionBudget = seconds; }
  // How many pixels of a far instance's detail may be taken out (detail
  // smaller than that is simplified away, see DetailCellSize); 1 by
  // default, 0 draws every level of detail whole.
  void SetDetailTolerance(float pixels) { detailTolerance = pixels; }
  // Instances of one model drawn together where the device allows (the
  // default); off, each is drawn alone.
  void SetInstancedDrawing(bool enabled) { instancedDrawing = enabled; }
  // From behind, the player and what it holds are drawn see-through round
  // the middle of the view (the default); off, they are drawn whole there,
  // in the same steps.
  void SetSeeThroughMiddle(bool enabled) { seeThroughMiddle = enabled; }
  // Whether every visible region was drawn in the last frame.
  bool DrewEveryVisibleRegion() const { return drewEveryVisibleRegion; }
  // Behind the loading screen, before a loaded world's first frame: draws
  // the given regions that were never drawn, in every direction from the
  // camera's entity, nearest first, until `seconds` have gone (at least one
  // region), into whatever target is bound; regions drawn before are not
  // drawn again. Their device resources and the driver's shader variants are
  // then made, so the first frames only draw. Returns the share of the
  // regions drawn once so far (1 when all were).
  double PrepareView(const RegionSet& regions, double seconds);

  // Frame pieces, in the order a frame runs them.
  void PrepareStates();
  void Render();
  void CullRegions();
  void CollectMovingModels(platform::math::float3 eye);
  void CollectStaticModels(platform::math::float3 eye);
  // Render-job grids are never filled, so this is always empty.
  RegionInstanceMap CollectVoxelJobs(platform::math::float3 eye, const platform::math::BoundingFrustum& viewFrustum);
  void DrawModel(const std::shared_ptr<platform::gfx::Model>& model, const platform::math::float4x4& world,
                 bool alpha);
  void DrawInstance(const RenderInstance& instance, platform::math::float3 eye, bool alpha);
  void DrawInstancesBackToFront(std::vector<RenderInstance> list, platform::math::float3 eye);
  void DrawTerrain(const std::shared_ptr<Region>& region, bool alpha);
  // The player's aim marker, listed apart, over everything drawn before it
  // and in its material's own colour, unlit.
  void DrawAimMarker(platform::math::float3 eye);
  // What the camera's agent holds in first person, listed apart, in its hand
  // (render::InHand) over everything drawn before it.
  void DrawHeldThing();
  // From behind, the camera's entity and what it holds, listed apart, see-
  // through round the middle of the view (render::ViewMiddle): their opaque
  // parts before the world, their transparent parts (alpha) after the
  // world's, in the pixels that show them.
  void DrawSeenThrough(platform::math::float3 eye, bool alpha);
  // The share of its pixels round the cross that a see-through instance
  // shows at the least: what is held stays in sight.
  float SeenThroughShare(const RenderInstance& instance) const;

  // Listener actions: event 9 (sizes below 1 count as 1) and events 2 and 3.
  void SetViewport(std::int32_t width, std::int32_t height);
  void ClearRegionLists(const std::shared_ptr<Region>& region);
  // An unloaded region joins again as a new one.
  void ForgetDrawnRegion(const std::shared_ptr<Region>& region) { drawnRegions.erase(region.get()); }

  float GetFovY() const { return fovY; }
  float GetClipNear() const { return clipNear; }
  float GetClipFar() const { return clipFar; }
  float GetStaticDrawDistance() const { return staticDrawDistance; }
  float GetAspect() const { return aspect; }
  bool IsWireframe() const { return wireframe; }
  const platform::math::float4x4& GetView() const { return view; }
  const platform::math::float4x4& GetProjection() const { return projection; }
  const platform::math::BoundingFrustum& GetFrustum() const { return frustum; }
  const RegionInstanceMap& GetRegionLists() const { return regionLists; }
  const VisibleRegionSet& GetVisibleRegions() const { return visibleRegions; }
  const std::shared_ptr<platform::gfx::Model>& GetOcean() const { return ocean; }
  const std::shared_ptr<platform::gfx::CommonStates>& GetStates() const { return states; }

 private:
  // Lets the listeners, which outlive the system, reach it while it exists.
  struct ListenerTarget {
    std::mutex mutex;
    RenderSystem* system = nullptr;
  };

  void LoadOcean();
  void InitRegionLists();
  void DrawPasses(std::vector<std::shared_ptr<Region>> regions, platform::math::float3 eye,
                  const RegionInstanceMap& jobs);
  // PrepareView's drawing: the regions not drawn before, nearest first.
  void PrepareRegions(const std::vector<std::shared_ptr<Region>>& regions, platform::math::float3 eye,
                      const RegionInstanceMap& jobs);
  void ReportFrameRate();
  // The asset manager's model of an asset id, asked once a frame: a frame
  // lists and draws thousands of instances of a few dozen models.
  struct FrameModelEntry {
    std::shared_ptr<geometry::CMF> cmf;
  };
  const FrameModelEntry& FrameEntry(std::int32_t assetId, std::int32_t source);
  std::shared_ptr<geometry::CMF> FrameModel(std::int32_t assetId, std::int32_t source) {
    return FrameEntry(assetId, source).cmf;
  }
  // The device model of the level of detail the instance's distance asks
  // for; none when the model or that level is missing. Held for the frame.
  const std::shared_ptr<platform::gfx::Model>& InstanceModel(const RenderInstance& instance,
                                                              platform::math::float3 eye);
  // The device model of the level of detail with what `cellSize` cannot
  // show taken out, material by material, each as at a finer size where
  // that leaves out too little of it to be worth a draw of its own
  // (geometry::LodGroup::DetailGroup); asked once a frame for each.
  const std::shared_ptr<platform::gfx::Model>& DetailModel(geometry::LodGroup& group, float cellSize);
  // Lists an entity's model for the frame, apart from the camera's own
  // entity and the aim marker.
  void ListInstance(RenderInstanceLists& lists, const Position& position, const Model& model,
                    platform::math::float3 eye);

  RegionSet taskRegions;
  // The camera's own entity in first person, left out of the lists; 0 for none.
  std::uint32_t hiddenEntity = 0;
  // The player's aim marker (its "indicatorEntity"), 0 for none, and its
  // instance when the frame found it within the draw distance, turned to
  // face the view.
  std::uint32_t aimMarker = 0;
  std::optional<RenderInstance> aimMarkerInstance;
  // What the camera's agent holds (its "heldItem") in first person, 0 for
  // none or from behind, and its model (asset id, source) when the frame
  // found it; drawn in the hand of the agent's eye, turned as it holds it.
  std::uint32_t heldThing = 0;
  std::optional<std::pair<std::int32_t, std::int32_t>> heldModel;
  platform::math::float4 heldTurn{0, 0, 0, 1};
  platform::math::float3 holderEye{0, 0, 0};
  platform::math::float3 holderDirection{0, 0, 1};
  // From behind, the camera's own entity and what it holds (0 for none),
  // and their instances when the frame found them within the draw distance.
  std::uint32_t seenThroughBody = 0;
  std::uint32_t seenThroughHeld = 0;
  std::vector<RenderInstance> seenThrough;
  bool seeThroughMiddle = true;
  render::ViewMiddle viewMiddle;
  // The held model's bounds, found again only for another model.
  std::weak_ptr<geometry::CMF> boundedModel;
  std::optional<platform::math::BoundingBox> heldBounds;
  std::shared_ptr<TerrainSystem> terrain;
  TerrainModelSource terrainModels;
  std::shared_ptr<platform::gfx::Model> ocean;
  float fovY = 0;
  float clipNear = 0;
  float clipFar = 0;
  float aspect = 1;
  // What one pixel of the output spans at the distance 1 (0 before the
  // output's size is known).
  float pixelAngle = 0;
  float detailTolerance = 1;
  bool instancedDrawing = true;
  bool wireframe = false;
  render::FrameRateWindow frameTimes;
  std::shared_ptr<platform::Clock> clock;
  std::int64_t lastFrameMilliseconds = 0;
  std::shared_ptr<platform::gfx::Device> device;
  // The device's context, through which the frame passes only the calls
  // that change what is bound; forgotten at the start of each frame, as
  // the game's other drawing uses the context between frames.
  std::shared_ptr<platform::gfx::FilteredContext> context;
  std::shared_ptr<platform::gfx::CommonStates> states;
  std::shared_ptr<platform::gfx::Device> statesDevice;
  std::shared_ptr<platform::gfx::DepthStencilState> depthGreaterEqual;
  platform::math::float4x4 oceanBase;
  platform::math::float4x4 view;
  platform::math::float4x4 projection;
  platform::math::BoundingFrustum frustum;
  float staticDrawDistance = 0;
  RegionInstanceMap regionLists;
  VisibleRegionSet visibleRegions;
  // Regions drawn before (see SetNewRegionBudget).
  std::unordered_set<const Region*> drawnRegions;
  double newRegionBudget = 0.1;
  bool drewEveryVisibleRegion = true;
  // Set while PrepareView runs a frame's pieces.
  bool preparing = false;
  // Models PrepareView has drawn, opaque (false) or transparent (true).
  std::set<std::pair<const platform::gfx::Model*, bool>> preparedModels;
  // Instances drawn together where the device offers instanced drawing.
  render::InstanceBatches batches;
  // This frame's answers of FrameModel, by source and asset id; emptied
  // before and after each frame.
  std::unordered_map<std::uint64_t, FrameModelEntry> frameModels;
  // The entry FrameEntry gave last (entries stay put as the map grows).
  std::uint64_t lastFrameKey = 0;
  const FrameModelEntry* lastFrameEntry = nullptr;
  // This frame's answers of DetailModel, by level and cell size.
  struct DetailKey {
    const geometry::LodGroup* group;
    float cellSize;
    bool operator==(const DetailKey&) const = default;
  };
  struct DetailKeyHash {
    std::size_t operator()(const DetailKey& key) const;
  };
  std::unordered_map<DetailKey, std::shared_ptr<platform::gfx::Model>, DetailKeyHash> frameDetailModels;
  std::shared_ptr<ListenerTarget> listenerTarget = std::make_shared<ListenerTarget>();
};

}  // namespace world
