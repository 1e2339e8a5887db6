#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "render/camera.h"
#include "render/held_thing.h"
#include "render/render_system.h"
#include "world/component_view.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/position.h"
#include "world/region_manager.h"

namespace world {

namespace math = platform::math;

namespace {

// Lists the entity when it is within the draw distance; in transparent too
// when its model has transparent parts.
template <typename ModelLookup>
void ListEntity(RenderInstanceLists& lists, const Position& position, const Model& model, math::float3 eye,
                float drawDistance, ModelLookup&& lookUp) {
  if (math::Distance(position.position, eye) > drawDistance) return;
  const RenderInstance instance(static_cast<std::int32_t>(position.id), position.position,
                                position.GetWorldMatrix(), model.modelAssetId, model.assetSource);
  lists.all.push_back(instance);
  // A model that cannot be loaded is absent: it neither draws nor counts as transparent.
  const auto cmf = lookUp(model.modelAssetId, model.assetSource);
  if (cmf && cmf->GetFlag()) lists.transparent.push_back(instance);
}

// The marker's plane (its local y the normal) turned to stand as the
// picture's plane does: seen whole from any side, level or not.
math::float4x4 FacingTheView(const Position& position, const math::float4x4& view) {
  const math::float4x4 camera = math::Inverse(view);
  const math::float4 right = camera.Row(0), up = camera.Row(1), back = camera.Row(2);
  const math::float4x4 facing = math::float4x4::FromRows(right, back, {-up.x, -up.y, -up.z, 0}, {0, 0, 0, 1});
  return math::float4x4::Scaling(position.scale) * facing * math::float4x4::Translation(position.position);
}

// Nearer the eye than the near plane nothing is drawn: the marker is moved
// out along its line of sight (along the view when it is at the eye) to
// twice that distance, where it is seen in any corner of the picture.
Position BeyondTheNearPlane(Position marker, math::float3 eye, const math::float4x4& view, float clipNear) {
  const float nearest = 2 * clipNear;
  const math::float3 sight = marker.position - eye;
  const float distance = math::Length(sight);
  if (!(distance < nearest)) return marker;
  const math::float4 back = math::Inverse(view).Row(2);
  const math::float3 along = distance > 0 ? sight * (1 / distance) : math::float3{-back.x, -back.y, -back.z};
  marker.position = eye + along * nearest;
  return marker;
}

// The marker is small however near it stands: at most this share of the
// view's height across.
constexpr float kMarkerViewShare = 0.02f;

// The marker shrunk, where it stands, to kMarkerViewShare of the view's
// height when it would be larger there (near a face, at the hands).
Position SmallInTheView(Position marker, const geometry::CMF* model, math::float3 eye, float fovY) {
  if (model == nullptr) return marker;
  const auto bounds = render::ModelBounds(*model);
  if (!bounds) return marker;
  const math::float3 across = bounds->extents * marker.scale * 2.0f;
  const float longest = std::max({std::abs(across.x), std::abs(across.y), std::abs(across.z)});
  const float largest = kMarkerViewShare * 2 * math::Distance(marker.position, eye) * std::tan(fovY / 2);
  if (longest > largest && longest > 0) marker.scale = marker.scale * (largest / longest);
  return marker;
}

}  // namespace

void RenderSystem::CullRegions() {
  visibleRegions.clear();
  int culled = 0;
  if (regionManager != nullptr) {
    // Boxes apart from the frustum's bounds cannot meet it; only the others
    // need the exact test.
    const math::BoundingBox reach = math::BoundingBox::CreateFromPoints(frustum.GetCorners().data(), 8);
    for (const auto& row : regionManager->grid) {
      for (const auto& region : row) {
        const math::BoundingOrientedBox box = render::RegionCullingBox(region->rectangle);
        const math::BoundingBox bounds{box.center, box.extents};
        if (bounds.Intersects(reach) && frustum.Intersects(box)) {
          visibleRegions.insert(region);
        } else {
          ++culled;
        }
      }
    }
  }
  EventBus::Raise<std::string, std::string>(event_id::DiagnosticValue, "CullCount", std::to_string(culled));
}

void RenderSystem::CollectMovingModels(math::float3 eye) {
  if (regionManager == nullptr) return;
  const ComponentTypeTable& types = regionManager->typeTable;
  EntityQuery<Position, Movement, Model> moving(types.Bit<Position>() | types.Bit<Movement>() | types.Bit<Model>(),
                                                regionManager->GetLoadedRegions());
  regionManager->CollectView(moving, 0, false);
  for (auto& [region, caches] : moving.regions) {
    if (!visibleRegions.contains(region)) continue;
    RenderInstanceLists& lists = regionLists[region];
    using Cursor = CacheCursor<Position, Movement, Model>;
    for (auto at = Cursor::Begin(caches), end = Cursor::End(caches); !(at == end); ++at) {
      ListInstance(lists, at.Get<Position>(), at.Get<Model>(), eye);
    }
  }
}

void RenderSystem::CollectStaticModels(math::float3 eye) {
  if (regionManager == nullptr) return;
  const ComponentTypeTable& types = regionManager->typeTable;
  const MaskFilter still = IncludeExclude(types.Bit<Position>() | types.Bit<Model>(), types.Bit<Movement>());
  for (const auto& region : regionManager->GetLoadedRegions()) {
    if (!visibleRegions.contains(region)) continue;
    RegionCaches<Position, Model> caches;
    {
      // Collecting may load caches from the store, as the queries do under this lock.
      std::lock_guard lock(regionManager->mutex);
      region->CollectCaches<Position>(caches, still);
      region->CollectCaches<Model>(caches, still);
    }
    RenderInstanceLists& lists = regionLists[region];
    using Cursor = CacheCursor<Position, Model>;
    for (auto at = Cursor::Begin(caches), end = Cursor::End(caches); !(at == end); ++at) {
      ListInstance(lists, at.Get<Position>(), at.Get<Model>(), eye);
    }
  }
}

void RenderSystem::ListInstance(RenderInstanceLists& lists, const Position& position, const Model& model,
                                math::float3 eye) {
  if (hiddenEntity != 0 && position.id == hiddenEntity) return;
  if (heldThing != 0 && position.id == heldThing) {
    heldModel.emplace(model.modelAssetId, model.assetSource);
    return;
  }
  if ((seenThroughBody != 0 && position.id == seenThroughBody) ||
      (seenThroughHeld != 0 && position.id == seenThroughHeld)) {
    if (math::Distance(position.position, eye) <= staticDrawDistance) {
      seenThrough.emplace_back(static_cast<std::int32_t>(position.id), position.position, position.GetWorldMatrix(),
                               model.modelAssetId, model.assetSource);
    }
    return;
  }
  if (aimMarker != 0 && position.id == aimMarker) {
    if (math::Distance(position.position, eye) <= staticDrawDistance) {
      const Position seen = SmallInTheView(BeyondTheNearPlane(position, eye, view, clipNear),
                                           FrameEntry(model.modelAssetId, model.assetSource).cmf.get(), eye, fovY);
      aimMarkerInstance.emplace(static_cast<std::int32_t>(position.id), seen.position, FacingTheView(seen, view),
                                model.modelAssetId, model.assetSource);
    }
    return;
  }
  ListEntity(lists, position, model, eye, staticDrawDistance,
             [this](std::int32_t id, std::int32_t source) { return FrameEntry(id, source).cmf.get(); });
}

RegionInstanceMap RenderSystem::CollectVoxelJobs(math::float3, const math::BoundingFrustum&) { return {}; }

void RenderSystem::ClearRegionLists(const std::shared_ptr<Region>& region) { regionLists[region].Clear(); }

}  // namespace world
