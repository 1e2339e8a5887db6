#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <unordered_map>

#include "assets/manager/asset_manager.h"
#include "render/detail_level.h"
#include "render/drawn_levels.h"
#include "render/held_thing.h"
#include "render/render_system.h"
#include "world/region.h"
#include "world/region_manager.h"

namespace world {

namespace math = platform::math;

namespace {

// The share of the depth range, at its front, that a held thing is drawn
// in: nothing of the world comes that near the eye.
constexpr float kHeldDepthShare = 0.01f;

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

// The region's opaque list as ListOf gives it, without a copy where no job
// adds to it (the region lists stay put until the frame is drawn); a copy
// kept in `merged` otherwise.
const std::vector<RenderInstance>& OpaqueListOf(RegionInstanceMap& lists, const RegionInstanceMap& jobs,
                                                const std::shared_ptr<Region>& region,
                                                std::deque<std::vector<RenderInstance>>& merged) {
  if (!jobs.contains(region)) return lists[region].all;
  return merged.emplace_back(ListOf(lists, jobs, region, false));
}

// Sorted nearest first and then reversed, so instances at the same
// distance keep the order in which the frames have always drawn them.
void SortFarthestFirst(std::vector<RenderInstance>& list, math::float3 eye) {
  std::sort(list.begin(), list.end(), [eye](const RenderInstance& a, const RenderInstance& b) {
    return math::LengthSquared(a.position - eye) < math::LengthSquared(b.position - eye);
  });
  std::reverse(list.begin(), list.end());
}

}  // namespace

const RenderSystem::FrameModelEntry& RenderSystem::FrameEntry(std::int32_t assetId, std::int32_t source) {
  const std::uint64_t key = (std::uint64_t(std::uint32_t(source)) << 32) | std::uint32_t(assetId);
  // Instances come in runs of one model (a region's stones, its sticks).
  if (lastFrameEntry != nullptr && lastFrameKey == key) return *lastFrameEntry;
  if (const auto found = frameModels.find(key); found != frameModels.end()) {
    lastFrameKey = key;
    lastFrameEntry = &found->second;
    return found->second;
  }
  FrameModelEntry entry;
  entry.cmf = AssetManager::Instance()->GetModelById(assetId, source);
  lastFrameKey = key;
  lastFrameEntry = &frameModels.emplace(key, std::move(entry)).first->second;
  return *lastFrameEntry;
}

std::size_t RenderSystem::DetailKeyHash::operator()(const DetailKey& key) const {
  return std::hash<const void*>()(key.group) ^ (std::hash<float>()(key.cellSize) * 0x9E3779B97F4A7C15ull);
}

const std::shared_ptr<platform::gfx::Model>& RenderSystem::InstanceModel(const RenderInstance& instance,
                                                                         math::float3 eye) {
  static const std::shared_ptr<platform::gfx::Model> none;
  const FrameModelEntry& entry = FrameEntry(instance.modelAssetId, instance.source);
  if (!entry.cmf) return none;
  const float distance = math::Distance(eye, instance.position);
  geometry::LodGroup* group = render::DrawnLodGroupAt(*entry.cmf, distance);
  if (group == nullptr) return none;
  // Within the level the model's data gives, what the distance leaves
  // smaller than a pixel is taken out too.
  return DetailModel(*group, render::DetailCellSize(distance, instance.world, pixelAngle, detailTolerance));
}

const std::shared_ptr<platform::gfx::Model>& RenderSystem::DetailModel(geometry::LodGroup& group, float cellSize) {
  if (!(cellSize > 0)) cellSize = 0;
  const DetailKey key{&group, cellSize};
  if (const auto found = frameDetailModels.find(key); found != frameDetailModels.end()) return found->second;
  geometry::LodGroup& drawn = group.DetailGroup(
      cellSize, render::FinestDetailCellSize(pixelAngle, detailTolerance), render::kCoarserLevelShare);
  std::shared_ptr<platform::gfx::Model> chosen = drawn.CreateModel(device.get());
  // The map's entries stay put as it grows, so the answer is handed out by reference.
  return frameDetailModels.emplace(key, std::move(chosen)).first->second;
}

void RenderSystem::DrawPasses(std::vector<std::shared_ptr<Region>> regions, math::float3 eye,
                              const RegionInstanceMap& jobs) {
  std::sort(regions.begin(), regions.end(), [eye](const auto& a, const auto& b) {
    return SquaredHorizontalDistanceToCentre(*a, eye) < SquaredHorizontalDistanceToCentre(*b, eye);
  });
  batches.SetDevice(device);
  if (preparing) {
    PrepareRegions(regions, eye, jobs);
    return;
  }
  const bool batching = instancedDrawing && batches.Enabled() && context && states;
  batches.Clear();
  DrawSeenThrough(eye, false);

  // Opaque instances of the drawn regions by the device model their
  // distance asks for, in the order the models first appear (nearest
  // regions first): each group is drawn at once after the terrain.
  struct Group {
    std::shared_ptr<platform::gfx::Model> model;
    std::vector<const math::float4x4*> worlds;
  };
  std::vector<Group> groups;
  // Each model's group, or kDrawnAlone for one drawn instance by instance.
  constexpr std::size_t kDrawnAlone = ~std::size_t{0};
  std::unordered_map<const platform::gfx::Model*, std::size_t> groupOf;
  // The lists stay put until the frame is drawn, so their matrices are kept by address.
  std::deque<std::vector<RenderInstance>> mergedLists;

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
    }
    drawn.push_back(region);
    const std::vector<RenderInstance>& opaqueList = OpaqueListOf(regionLists, jobs, region, mergedLists);
    DrawTerrain(region, false);
    for (const RenderInstance& instance : opaqueList) {
      const auto& model = InstanceModel(instance, eye);
      if (!model) continue;
      const auto [at, added] = groupOf.try_emplace(model.get(), kDrawnAlone);
      if (added && batching && render::InstanceBatches::CanDraw(*model, false)) {
        at->second = groups.size();
        groups.push_back({model, {}});
      }
      if (at->second == kDrawnAlone) {
        DrawModel(model, instance.world, false);
        continue;
      }
      groups[at->second].worlds.push_back(&instance.world);
    }
    admitting =
        !admitted || std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < newRegionBudget;
  }
  drewEveryVisibleRegion = drawn.size() == regions.size();

  std::vector<render::InstanceBatches::Batch> opaque;
  opaque.reserve(groups.size());
  for (const Group& group : groups) {
    render::InstanceBatches::Batch batch{group.model, batches.Size(), 0};
    for (const math::float4x4* world : group.worlds) batches.Add(*world);
    batch.count = batches.Size() - batch.first;
    opaque.push_back(std::move(batch));
  }

  // Each region's transparent instances farthest first. Consecutive ones of
  // a model with a single transparent part are drawn together, their
  // records in that order, which keeps the order of what is blended; any
  // other model's instances are drawn one by one.
  struct TransparentStep {
    std::shared_ptr<Region> region;
    std::vector<RenderInstance> list;  // farthest first
    std::vector<render::InstanceBatches::Batch> runs;  // count 0: the list entry at `first`, drawn alone
  };
  std::vector<TransparentStep> transparent;
  transparent.reserve(drawn.size());
  for (auto region = drawn.rbegin(); region != drawn.rend(); ++region) {
    TransparentStep& step = transparent.emplace_back();
    step.region = *region;
    step.list = ListOf(regionLists, jobs, *region, true);
    SortFarthestFirst(step.list, eye);
    for (std::uint32_t i = 0; i < step.list.size(); ++i) {
      const RenderInstance& instance = step.list[i];
      auto model = InstanceModel(instance, eye);
      if (!model) continue;
      const bool together = batching && render::InstanceBatches::PartsOf(*model, true) == 1 &&
                            render::InstanceBatches::CanDraw(*model, true);
      if (!together) {
        step.runs.push_back({std::move(model), i, 0});
        continue;
      }
      if (step.runs.empty() || step.runs.back().count == 0 || step.runs.back().model != model) {
        step.runs.push_back({std::move(model), batches.Size(), 0});
      }
      batches.Add(instance.world);
      ++step.runs.back().count;
    }
  }

  if (batching) batches.Upload(*context);
  if (batching) batches.DrawByEffect(*context, *states, opaque, wireframe, view, projection);

  const float half = static_cast<float>(regionManager->width >> 1);
  DrawModel(ocean, math::float4x4::Translation({half, 0.05f, half}) * oceanBase, false);

  for (const TransparentStep& step : transparent) {
    DrawTerrain(step.region, true);
    for (const auto& run : step.runs) {
      if (run.count == 0) {
        DrawModel(run.model, step.list[run.first].world, true);
      } else {
        batches.Draw(*context, *states, run, true, wireframe, view, projection);
      }
    }
  }
  DrawSeenThrough(eye, true);
}

void RenderSystem::PrepareRegions(const std::vector<std::shared_ptr<Region>>& regions, math::float3 eye,
                                  const RegionInstanceMap& jobs) {
  // The first draw of a model in a pass makes its device resources and the
  // driver's shader variants for its states, which on a software driver can
  // take a good part of a second each. So the budget is looked at after
  // every such first draw: a region left unfinished is drawn again next
  // time, its made models then drawing quickly, and each call makes at
  // least one model or region more. Models are drawn as frames draw them
  // (instanced where the device allows), each once a pass.
  const auto start = std::chrono::steady_clock::now();
  const auto overBudget = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= newRegionBudget;
  };
  const auto drawFirst = [&](const std::shared_ptr<platform::gfx::Model>& model, const math::float4x4& world,
                             bool alpha) {
    DrawModel(model, world, alpha);
    return model && preparedModels.insert({model.get(), alpha}).second && overBudget();
  };
  const bool batching = instancedDrawing && batches.Enabled() && context && states;
  const auto drawInstanceFirst = [&](const RenderInstance& instance, bool alpha) {
    const auto& model = InstanceModel(instance, eye);
    if (!model || preparedModels.contains({model.get(), alpha})) return false;
    if (!batching || !render::InstanceBatches::CanDraw(*model, alpha)) return drawFirst(model, instance.world, alpha);
    batches.Clear();
    batches.Add(instance.world);
    batches.Upload(*context);
    batches.Draw(*context, *states, {model, 0, 1}, alpha, wireframe, view, projection);
    preparedModels.insert({model.get(), alpha});
    return overBudget();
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
        if (drawInstanceFirst(instance, alpha)) return;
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
  const FrameModelEntry& entry = FrameEntry(instance.modelAssetId, instance.source);
  if (!entry.cmf) return;
  geometry::LodGroup* group = render::DrawnLodGroupAt(*entry.cmf, math::Distance(eye, instance.position));
  const auto model = group ? group->CreateModel(device.get()) : nullptr;
  if (!model) return;
  DrawModel(model, instance.world, alpha);
}

void RenderSystem::DrawInstancesBackToFront(std::vector<RenderInstance> list, math::float3 eye) {
  SortFarthestFirst(list, eye);
  for (const RenderInstance& instance : list) DrawInstance(instance, eye, true);
}

void RenderSystem::DrawAimMarker(math::float3 eye) {
  if (!aimMarkerInstance || !context || !states) return;
  const RenderInstance& marker = *aimMarkerInstance;
  const auto cmf = FrameModel(marker.modelAssetId, marker.source);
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
      // Seen over whatever lies between it and the eye, the held thing in
      // the hand too.
      context->OMSetDepthStencilState(states->DepthNone(), 0);
      mesh->Draw(*context, marker.world, view, projection, alpha);
    }
  }
  light(true);
}

void RenderSystem::DrawHeldThing() {
  if (!heldModel || !context || !states) return;
  const auto cmf = FrameModel(heldModel->first, heldModel->second);
  if (!cmf) return;
  if (boundedModel.lock() != cmf) {
    boundedModel = cmf;
    heldBounds = render::ModelBounds(*cmf);
  }
  const auto model = heldBounds ? cmf->GetLodModel(device.get(), 0) : nullptr;
  if (!model) return;
  const math::float4x4 world = render::InHand(*heldBounds, heldTurn, holderEye, holderDirection);
  // Over the world, however near it is (the hand may reach into a trunk
  // or the ground): the held thing's depths go to the front of the range,
  // where it still hides its own far side.
  const platform::gfx::Viewport whole = context->RSGetViewport();
  platform::gfx::Viewport front = whole;
  front.maxDepth = whole.minDepth + (whole.maxDepth - whole.minDepth) * kHeldDepthShare;
  context->RSSetViewports(front);
  DrawModel(model, world, false);
  DrawModel(model, world, true);
  context->RSSetViewports(whole);
}

float RenderSystem::SeenThroughShare(const RenderInstance& instance) const {
  const bool held = seenThroughHeld != 0 && static_cast<std::uint32_t>(instance.entityId) == seenThroughHeld;
  return held ? render::kHeldShownShare : 0.0f;
}

void RenderSystem::DrawSeenThrough(math::float3 eye, bool alpha) {
  if (seenThrough.empty() || !context || !states) return;
  viewMiddle.SetDevice(device);
  // The body first, then what it holds, each kept from its hidden pixels.
  // Its opaque parts come before the world, which is then drawn in the
  // pixels given back to it and over the player where nearer; the
  // transparent parts after the world's, the hidden pixels kept from them
  // for good (the held thing shows in more pixels than the body, so its
  // parts come first there).
  const float shares[] = {0.0f, render::kHeldShownShare};
  for (int i = 0; i < 2; ++i) {
    const float share = shares[alpha ? 1 - i : i];
    if (seeThroughMiddle) viewMiddle.MarkHidden(*context, aspect, share, 0);
    for (const RenderInstance& instance : seenThrough) {
      if (SeenThroughShare(instance) == share) DrawModel(InstanceModel(instance, eye), instance.world, alpha);
    }
    if (seeThroughMiddle && !alpha) viewMiddle.MarkHidden(*context, aspect, share, 1);
  }
}

void RenderSystem::DrawTerrain(const std::shared_ptr<Region>& region, bool alpha) {
  if (!terrainModels) return;
  DrawModel(terrainModels(region), math::float4x4::Identity(), alpha);
}

}  // namespace world
