// The shipped world drawn on the recording device while its plants live:
// plants die and come up at every plant update, and every instance drawn
// shows its own entity's model at the level of detail its distance asks
// for, in every frame, whatever models, levels and batches the frames
// before it made, reused or dropped.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "geometry/cmf.h"
#include "platform/gfx/null_device.h"
#include "platform/gfxkit/model.h"
#include "render/detail_level.h"
#include "render/drawn_levels.h"
#include "render/render_system.h"
#include "tests/world/shipped/drawn_on_device.h"
#include "tests/world/shipped/shipped_world.h"
#include "world/agent.h"
#include "world/deferred_tasks.h"
#include "world/environment/plant_system.h"
#include "world/model_component.h"
#include "world/plant.h"
#include "world/player_component.h"

namespace shipped_world {
namespace {

using namespace std::chrono_literals;
namespace gfx = platform::gfx;
namespace math = platform::math;

// One entity as the frame should show it.
struct Shown {
  std::uint32_t id = 0;
  std::int32_t asset = 0;
  std::int32_t source = 0;
  math::float4x4 world;
  math::float3 at;
  bool plant = false;
};

std::string NameOf(const gfx::Buffer* buffer) {
  const auto* object = dynamic_cast<const gfx::NullObject*>(buffer);
  return object ? object->Name() : "null";
}

// The vertex buffers a device model draws from.
void AddBuffersOf(const std::shared_ptr<gfx::Model>& model, std::set<std::string>& names) {
  if (!model) return;
  for (const auto& mesh : model->meshes) {
    if (!mesh) continue;
    for (const auto& part : mesh->meshParts) {
      if (part) names.insert(NameOf(part->vertexBuffer.get()));
    }
  }
}

class DrawnPlantsTest : public ShippedWorldTest {
 protected:
  void SetUp() override { Attach(); }
  void TearDown() override { DetachDrawing(); }

  // The loaded world's systems and device, the device handed to the
  // assets as the game's device creation hands it: the models' parts then
  // get their materials' effects, shared by name.
  void Attach() {
    render = world.Get().GetRenderSystem();
    ASSERT_NE(render, nullptr);
    plants = world.System<world::PlantSystem>("PlantSystem");
    ASSERT_NE(plants, nullptr);
    device = world.Device();
    ASSERT_NE(device, nullptr);
    AttachDrawing(world);
    // Every region in view is drawn from the first frame on, however slow
    // this machine.
    render->SetNewRegionBudget(std::numeric_limits<double>::infinity());
    player = 0;
    world.ForEach<world::Player>([&](const auto& entity) { player = entity.template Get<world::Position>().id; });
    ASSERT_NE(player, 0u);
  }

  // One plant update of `dt` over the whole world, awaited, its new plants
  // and removals done, as the frames between two updates do.
  void UpdatePlants(double dt) {
    RegionManager& regions = world.Regions();
    plants->UpdateRegions(dt, regions.GetAllRegions());
    world_test::RunWithin(60s, "the plant update", [&] { plants->FinishUpdate(); });
    world::RunDeferredTasks(regions.deferredTasks);
  }

  void Look(math::float3 direction) {
    RegionManager& regions = world.Regions();
    const auto agentBit = static_cast<std::uint32_t>(regions.typeTable.Bit<world::Agent>());
    const world::RegionSet all = regions.GetAllRegions();
    TaskManager::Instance().RunTask(
        Task("Test_Look", LockSet(agentBit, agentBit, RegionManager::GetRegionIds(all)), [&] {
          if (const auto proxy = regions.GetProxy<world::Agent>(player)) {
            proxy->Get<world::Agent>().viewDirection = math::Normalize(direction);
          }
        }));
  }

  // Every entity with a model, by the translation of its world matrix. A
  // plant's model is checked against its kinds and growth on the way: it
  // is the look its plant asks for.
  std::multimap<std::tuple<float, float, float>, Shown> Entities() {
    std::multimap<std::tuple<float, float, float>, Shown> shown;
    world.ForEach<world::Model>([&](const auto& entity) {
      const world::Position& at = entity.template Get<world::Position>();
      const world::Model& model = entity.template Get<world::Model>();
      Shown one{at.id, model.modelAssetId, model.assetSource, at.GetWorldMatrix(), at.position, false};
      shown.emplace(std::make_tuple(one.world.m[3][0], one.world.m[3][1], one.world.m[3][2]), one);
    });
    int wrong = 0;
    world.ForEach<world::Model, world::Plant>([&](const auto& entity) {
      const world::Plant& plant = entity.template Get<world::Plant>();
      const world::Model& model = entity.template Get<world::Model>();
      const world::Position& at = entity.template Get<world::Position>();
      EXPECT_EQ(plant.id, at.id);
      EXPECT_EQ(model.id, at.id);
      const world::PlantSystem::Look look = plants->LookOf(plant);
      if ((look.asset != model.modelAssetId || look.source != model.assetSource) && ++wrong <= 5) {
        ADD_FAILURE() << "plant " << plant.id << " shows model " << model.assetSource << "/" << model.modelAssetId
                      << ", its kinds and growth ask for " << look.source << "/" << look.asset;
      }
      const auto matches = shown.equal_range(std::make_tuple(at.position.x, at.position.y, at.position.z));
      for (auto it = matches.first; it != matches.second; ++it) it->second.plant |= it->second.id == plant.id;
    });
    EXPECT_EQ(wrong, 0);
    return shown;
  }

  // The vertex buffers of the level of detail the entity's distance asks
  // for, whole or with what the distance cannot show taken out.
  std::set<std::string> BuffersOfItsLevel(const Shown& entity, math::float3 eye) {
    std::set<std::string> names;
    const auto cmf = AssetManager::Instance()->GetModelById(entity.asset, entity.source);
    if (!cmf) return names;
    const float distance = math::Distance(eye, entity.at);
    geometry::LodGroup* level = render::DrawnLodGroupAt(*cmf, distance);
    if (level == nullptr) return names;
    // The output is 1280 x 720 (ShippedWorld); a pixel of detail is taken out.
    const float pixelAngle = 2.0f * std::tan(render->GetFovY() / 2) / 720.0f;
    const float cell = render::DetailCellSize(distance, entity.world, pixelAngle, 1.0f);
    const float finest = render::FinestDetailCellSize(pixelAngle, 1.0f);
    AddBuffersOf(level->DetailGroup(cell, finest, render::kCoarserLevelShare).CreateModel(device.get()), names);
    return names;
  }

  // Draws one frame and checks every instance it listed and drew; returns
  // how many plants it drew.
  int DrawAndCheck(const std::string& when) {
    SCOPED_TRACE(when);
    const auto entities = Entities();
    device->ClearDraws();
    render->UpdateRegions(0.0, world.Regions().GetAllRegions());
    const math::float4 eyeRow = math::Inverse(render->GetView()).Row(3);
    const math::float3 eye{eyeRow.x, eyeRow.y, eyeRow.z};

    // What the frame listed is what the entities hold.
    std::map<std::uint32_t, const Shown*> listed;
    for (const auto& [region, lists] : render->GetRegionLists()) {
      for (const RenderInstance& instance : lists.all) {
        const auto matches = entities.equal_range(
            std::make_tuple(instance.world.m[3][0], instance.world.m[3][1], instance.world.m[3][2]));
        const Shown* found = nullptr;
        for (auto it = matches.first; it != matches.second; ++it) {
          if (it->second.id == static_cast<std::uint32_t>(instance.entityId)) found = &it->second;
        }
        if (found == nullptr) {
          ADD_FAILURE() << "listed entity " << instance.entityId << " has no model there";
          continue;
        }
        EXPECT_EQ(instance.modelAssetId, found->asset) << "entity " << found->id;
        EXPECT_EQ(instance.source, found->source) << "entity " << found->id;
        listed[found->id] = found;
      }
    }

    // Each instance drawn is drawn from its own model's level.
    std::map<std::uint32_t, std::set<std::string>> expected;
    std::set<std::uint32_t> drawn;
    int wrong = 0;
    int plantsDrawn = 0;
    for (const gfx::NullDraw& draw : device->Draws()) {
      for (const math::float4x4& placed : DrawnWorlds(draw)) {
        const auto matches = entities.equal_range(std::make_tuple(placed.m[3][0], placed.m[3][1], placed.m[3][2]));
        const Shown* entity = nullptr;
        for (auto it = matches.first; it != matches.second; ++it) {
          if (it->second.world == placed && listed.contains(it->second.id)) entity = &it->second;
        }
        if (entity == nullptr) continue;  // the terrain, the sea
        auto [at, added] = expected.try_emplace(entity->id);
        if (added) at->second = BuffersOfItsLevel(*entity, eye);
        if (!at->second.contains(draw.vertexBuffer) && ++wrong <= 10) {
          ADD_FAILURE() << "entity " << entity->id << (entity->plant ? " (a plant)" : "") << " of model "
                        << entity->source << "/" << entity->asset << " at distance "
                        << math::Distance(eye, entity->at) << " drawn from " << draw.vertexBuffer
                        << ", not from its model's level";
        }
        if (drawn.insert(entity->id).second && entity->plant) ++plantsDrawn;
      }
    }
    EXPECT_EQ(wrong, 0) << "instances drawn from another model or level";

    // Nothing listed that has a level at its distance is left out.
    int missing = 0;
    for (const auto& [id, entity] : listed) {
      if (drawn.contains(id) || BuffersOfItsLevel(*entity, eye).empty()) continue;
      if (++missing <= 10) {
        ADD_FAILURE() << "entity " << id << (entity->plant ? " (a plant)" : "") << " of model " << entity->source
                      << "/" << entity->asset << " at distance " << math::Distance(eye, entity->at)
                      << " is not drawn";
      }
    }
    EXPECT_EQ(missing, 0);
    return plantsDrawn;
  }

  std::shared_ptr<world::RenderSystem> render;
  std::shared_ptr<world::PlantSystem> plants;
  std::shared_ptr<gfx::NullDevice> device;
  std::uint32_t player = 0;
};

// Updates of 15 s: plants come up at each, grow out of their seeds, and
// from the fourteenth on the first ones die of age while others come up,
// so models, levels, batches and the instance records are made, reused and
// dropped from one frame to the next. A Close World and Continue midway.
TEST_F(DrawnPlantsTest, EveryDrawnInstanceShowsItsOwnModelAndLevelAcrossPlantUpdates) {
  int plantsDrawn = 0;
  const world::PlantSystem::LifeCounts before = plants->GetLifeCounts();
  std::uint64_t died = 0;
  for (int update = 0; update < 17; ++update) {
    if (update == 8) {
      died += plants->GetLifeCounts().Died() - before.Died();
      world.CloseAndContinue();
      ASSERT_NO_FATAL_FAILURE(Attach());
    }
    ASSERT_NO_FATAL_FAILURE(UpdatePlants(15.0));
    for (const math::float3 side : {math::float3{1, -0.15f, 0.3f}, math::float3{-1, -0.15f, -0.3f}}) {
      Look(side);
      plantsDrawn += DrawAndCheck("update " + std::to_string(update) + ", looking " + std::to_string(side.x));
    }
  }
  died += plants->GetLifeCounts().Died();
  EXPECT_GT(plantsDrawn, 1000);
  EXPECT_GT(died, 0u) << "no plant died: nothing was dropped and made anew";
}

}  // namespace
}  // namespace shipped_world
