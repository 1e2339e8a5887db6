#include <algorithm>
#include <chrono>
#include <cmath>

#include "assets/manager/asset_manager.h"
#include "render/render_system.h"
#include "world/region.h"
#include "world/region_manager.h"

namespace world {

namespace math = platform::math;

namespace {

float SquaredHorizontalDistanceToCentre(const Region& region, math::float3 eye) {
  const RegionRectangle& r = region.rectangle;
  const float dx = float(r.x) + 0.5f * float(r.width) - eye.x;
  const float dz = float(r.z) + 0.5f * float(r.depth) - eye.z;
  return dx * dx + dz * dz;
}

// A copy of one of the region's lists with the job map's list appended.
std::vector<RenderInstance> ListOf(RegionInstanceMap& lists, const RegionInstanceMap& jobs,
                                   const std::shared_ptr<Region>& region, bool transparent) {
  const RenderInstanceLists& entry = lists[region];
  std::vector<RenderInstance> list = transparent ? entry.transparent : entry.all;
  if (const auto job = jobs.find(region); job != jobs.end()) {
    const auto& extra = transparent ? job->second.transparent : job->second.all;
    list.insert(list.end(), extra.begin(), extra.end());
  }
  return list;
}

}  // namespace

void RenderSystem::DrawPasses(std::vector<std::shared_ptr<Region>> regions, math::float3 eye,
                              const RegionInstanceMap& jobs) {
  std::sort(regions.begin(), regions.end(), [eye](const auto& a, const auto& b) {
    return SquaredHorizontalDistanceToCentre(*a, eye) < SquaredHorizontalDistanceToCentre(*b, eye);
  });
  if (preparing) {
    PrepareRegions(regions, eye, jobs);
    return;
  }

  // Regions new to the view join while the frame's drawing is within the
  // budget; the rest wait for later frames.
  const auto start = std::chrono::steady_clock::now();
  bool admitting = true;
  bool admitted = false;  // one new region a frame at least
  std::vector<std::shared_ptr<Region>> drawn;
  drawn.reserve(regions.size());
  for (const auto& region : regions) {
    if (!drawnRegions.contains(region.get())) {
      if (!admitting) continue;
      drawnRegions.insert(region.get());
      admitted = true;
    } else if (preparing) {
      continue;  // already made; the loading screen hides this drawing anyway
    }
    drawn.push_back(region);
    const std::vector<RenderInstance> list = ListOf(regionLists, jobs, region, false);
    DrawTerrain(region, false);
    for (const RenderInstance& instance : list) DrawInstance(instance, eye, false);
    admitting =
        !admitted || std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < newRegionBudget;
  }
  drewEveryVisibleRegion = drawn.size() == regions.size();
  regions = std::move(drawn);

  const float half = static_cast<float>(regionManager->width >> 1);
  DrawModel(ocean, math::float4x4::Translation({half, 0.05f, half}) * oceanBase, false);

  for (auto region = regions.rbegin(); region != regions.rend(); ++region) {
    std::vector<RenderInstance> list = ListOf(regionLists, jobs, *region, true);
    DrawTerrain(*region, true);
    DrawInstancesBackToFront(std::move(list), eye);
  }
}

void RenderSystem::PrepareRegions(const std::vector<std::shared_ptr<Region>>& regions, math::float3 eye,
                                  const RegionInstanceMap& jobs) {
  // The first draw of a model in a pass makes its device resources and the
  // driver's shader variants for its states, which on a software driver can
  // take a good part of a second each. So the budget is looked at after
  // every such first draw: a region left unfinished is drawn again next
  // time, its made models then drawing quickly, and each call makes at
  // least one model or region more.
  const auto start = std::chrono::steady_clock::now();
  const auto overBudget = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= newRegionBudget;
  };
  const auto drawFirst = [&](const std::shared_ptr<platform::gfx::Model>& model, const math::float4x4& world,
                             bool alpha) {
    DrawModel(model, world, alpha);
    return model && preparedModels.insert({model.get(), alpha}).second && overBudget();
  };
  const auto instanceModel = [&](const RenderInstance& instance) -> std::shared_ptr<platform::gfx::Model> {
    const auto cmf = AssetManager::Instance()->GetModelById(instance.modelAssetId, instance.source);
    return cmf ? cmf->GetLodModel(device.get(), math::Distance(eye, instance.position)) : nullptr;
  };

  const float half = static_cast<float>(regionManager->width >> 1);
  if (drawFirst(ocean, math::float4x4::Translation({half, 0.05f, half}) * oceanBase, false)) return;
  for (const auto& region : regions) {
    if (drawnRegions.contains(region.get())) continue;
    const std::shared_ptr<platform::gfx::Model> ground = terrainModels ? terrainModels(region) : nullptr;
    if (drawFirst(ground, math::float4x4::Identity(), false) || drawFirst(ground, math::float4x4::Identity(), true)) {
      return;
    }
    for (const bool alpha : {false, true}) {
      for (const RenderInstance& instance : ListOf(regionLists, jobs, region, alpha)) {
        if (drawFirst(instanceModel(instance), instance.world, alpha)) return;
      }
    }
    drawnRegions.insert(region.get());
    if (overBudget()) return;
  }
}

void RenderSystem::DrawModel(const std::shared_ptr<platform::gfx::Model>& model, const math::float4x4& world,
                             bool alpha) {
  if (!model || !context || !states) return;
  for (const auto& mesh : model->meshes) {
    mesh->PrepareForRendering(*context, *states, alpha, wireframe);
    mesh->Draw(*context, world, view, projection, alpha);
  }
}

void RenderSystem::DrawInstance(const RenderInstance& instance, math::float3 eye, bool alpha) {
  const auto cmf = AssetManager::Instance()->GetModelById(instance.modelAssetId, instance.source);
  if (!cmf) return;
  const float distance = math::Distance(eye, instance.position);
  const auto model = cmf->GetLodModel(device.get(), distance);
  if (!model) return;
  DrawModel(model, instance.world, alpha);
}

void RenderSystem::DrawInstancesBackToFront(std::vector<RenderInstance> list, math::float3 eye) {
  std::sort(list.begin(), list.end(), [eye](const RenderInstance& a, const RenderInstance& b) {
    return math::LengthSquared(a.position - eye) < math::LengthSquared(b.position - eye);
  });
  for (auto instance = list.rbegin(); instance != list.rend(); ++instance) DrawInstance(*instance, eye, true);
}

void RenderSystem::DrawAimMarker(math::float3 eye) {
  if (!aimMarkerInstance || !context || !states) return;
  const RenderInstance& marker = *aimMarkerInstance;
  const auto cmf = AssetManager::Instance()->GetModelById(marker.modelAssetId, marker.source);
  const auto model = cmf ? cmf->GetLodModel(device.get(), math::Distance(eye, marker.position)) : nullptr;
  if (!model) return;
  // Every model's effects are lit; the marker's only while it is drawn not.
  const auto light = [&](bool on) {
    for (const auto& mesh : model->meshes) {
      for (const auto& part : mesh->meshParts) {
        if (part && part->effect) part->effect->SetLightingEnabled(on);
      }
    }
  };
  light(false);
  for (const bool alpha : {false, true}) {
    for (const auto& mesh : model->meshes) {
      mesh->PrepareForRendering(*context, *states, alpha, wireframe);
      // Seen over what lies in front of it: the held item is carried
      // between the eye and where the offered action lands.
      context->OMSetDepthStencilState(states->DepthNone(), 0);
      mesh->Draw(*context, marker.world, view, projection, alpha);
    }
  }
  light(true);
}

void RenderSystem::DrawTerrain(const std::shared_ptr<Region>& region, bool alpha) {
  if (!terrainModels) return;
  DrawModel(terrainModels(region), math::float4x4::Identity(), alpha);
}

}  // namespace world
