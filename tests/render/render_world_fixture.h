#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "geometry/cmf.h"
#include "geometry/device_model.h"
#include "platform/gfx/null_device.h"
#include "platform/gfxkit/effects.h"
#include "platform/keyboard.h"
#include "platform/virtual_keys.h"
#include "render/render_system.h"
#include "tests/world/world_test_support.h"
#include "world/agent.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace render_test {

namespace math = platform::math;
namespace gfx = platform::gfx;

// A quad of two triangles in the plane y = height, from (x0, z0) to (x1, z1),
// facing both ways so that either culling winding shows it.
inline std::shared_ptr<geometry::MeshPart> Quad(math::float3 a, math::float3 b, math::float3 c, math::float3 d,
                                                math::float3 normal, bool alpha = false) {
  auto part = std::make_shared<geometry::MeshPart>();
  part->alpha = alpha;
  part->materialName = "none";
  for (math::float3 p : {a, b, c, d}) {
    MeshVertex vertex;
    vertex.position = p;
    vertex.normal = normal;
    vertex.color = PackColor(255, 255, 255, 255);
    part->vertices.push_back(vertex);
  }
  part->indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
  return part;
}

// A model of one group and one small quad; `alpha` adds a second, transparent part.
inline std::shared_ptr<geometry::CMF> SmallModel(const std::string& name, bool alpha, float threshold = 1000) {
  auto model = std::make_shared<geometry::CMF>(name);
  const int group = model->AddLodGroup(threshold);
  geometry::Mesh mesh;
  mesh.AddPart(Quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, -1}));
  if (alpha) mesh.AddPart(Quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, -1}, true));
  model->AddMesh(mesh, group);
  return model;
}

// The translation of the world matrix a draw was made with.
inline math::float3 DrawnAt(const gfx::NullDraw& draw) {
  math::float4x4 world;
  if (draw.constants.size() >= sizeof world) std::memcpy(&world, draw.constants.data(), sizeof world);
  return {world.m[3][0], world.m[3][1], world.m[3][2]};
}

// The records of an instanced draw, one per instance in drawing order.
inline std::vector<gfx::InstanceRecord> DrawnRecords(const gfx::NullDraw& draw) {
  std::vector<gfx::InstanceRecord> records;
  const std::size_t stride = draw.instanceStride;
  if (stride < sizeof(gfx::InstanceRecord)) return records;
  for (std::size_t at = 0; at + sizeof(gfx::InstanceRecord) <= draw.instanceData.size(); at += stride) {
    gfx::InstanceRecord record;
    std::memcpy(&record, draw.instanceData.data() + at, sizeof record);
    records.push_back(record);
  }
  return records;
}

// Where a draw placed what it drew, in drawing order: each instance's
// translation for an instanced draw, else that of the constants' world matrix.
inline std::vector<math::float3> DrawnPositions(const gfx::NullDraw& draw) {
  if (draw.call.rfind("DrawIndexedInstanced", 0) != 0) return {DrawnAt(draw)};
  std::vector<math::float3> positions;
  for (const gfx::InstanceRecord& record : DrawnRecords(draw)) {
    positions.push_back({record.world.m[3][0], record.world.m[3][1], record.world.m[3][2]});
  }
  return positions;
}

// A world built in code (128 x 128 by default, regions of 64) with its
// render system over a recording device (or drawDevice), the output size 1920 x 1080 and
// the diagnostics (event 18) recorded.
class RenderWorldTest : public world_test::WorldTest {
 protected:
  void Build(int width = 128, const std::string& renderJson =
                                  R"({"enabled":true,"updatePeriod":1,"staticDrawDistance":50,"clipNear":0.1,"clipFar":1000,"fov":60})") {
    const auto config = scratch.path / "Saves" / "Valley" / "Config";
    std::filesystem::create_directories(config / "System");
    world_test::WriteBytes(config / "world.json", R"({"width":)" + std::to_string(width) +
                                                       R"(,"regionWidth":64,"loadRange":4096})");
    world_test::WriteBytes(config / "System" / "RenderSystem.json", renderJson);
    world = std::make_unique<World>(scratch.path / "Saves", "Valley", scratch.path / "Template");
    world->ReadConfig();
    regions = world->GetRegionManager();
    AssetManager::Instance()->LoadGameAssets(scratch.path / "Assets");
    MakeRender();
    Listen();
  }

  void MakeRender() {
    std::shared_ptr<gfx::Device> drawing = drawDevice ? drawDevice : device;
    render = std::make_shared<world::RenderSystem>("RenderSystem", world.get(), drawing, drawing->GetImmediateContext());
    // What a frame draws must not depend on how fast this machine draws:
    // every new region joins at once (the budget's own test sets it).
    render->SetNewRegionBudget(std::numeric_limits<double>::infinity());
    EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, 1920, 1080);
  }

  void Listen() {
    EventBus::AddListener<std::string, std::string>(
        event_id::DiagnosticValue,
        [this](std::string name, std::string value) { diagnostics.emplace_back(std::move(name), std::move(value)); },
        EventBus::worldGeneration.load(), false);
  }

  void TearDown() override {
    render.reset();
    world.reset();
    world::RenderSystem::SetKeyTracker(nullptr);
  }

  uint32_t AddPlayer(math::float3 at, math::float3 viewDirection, int32_t mode = 0,
                     math::float3 eyeOffset = {0, 0, 0}) {
    world::Position position({at, {0, 0, 0, 1}, {1, 1, 1}});
    world::Player player;
    player.cameraMode = mode;
    world::Agent agent;
    agent.eyeOffset = eyeOffset;
    agent.viewDirection = viewDirection;
    return regions->CreateEntity(position, player, agent);
  }

  uint32_t AddStatic(math::float3 at, int32_t modelId) {
    world::Position position({at, {0, 0, 0, 1}, {1, 1, 1}});
    world::Model model(modelId, 0);
    return regions->CreateEntity(position, model);
  }

  uint32_t AddMoving(math::float3 at, int32_t modelId) {
    world::Position position({at, {0, 0, 0, 1}, {1, 1, 1}});
    world::Movement movement;
    world::Model model(modelId, 0);
    return regions->CreateEntity(position, movement, model);
  }

  int32_t Register(std::shared_ptr<geometry::CMF> model) { return AssetManager::Instance()->AddModel(model, 0); }

  // Loads every region and runs one frame.
  void Frame() {
    regions->UpdateLoadedRegions(0, 0, 100000);
    device->ClearDraws();
    render->UpdateRegions(0.016, regions->GetLoadedRegions());
  }

  // The keyboard as the render system reads it: F2 down (a press after a
  // release) or every key up.
  void SetF2(bool down) {
    world::RenderSystem::SetKeyTracker(&keys);
    platform::Keyboard::State state;
    if (down) state.bits[platform::vk::F2 / 32] |= 1u << (platform::vk::F2 % 32);
    keys.Update(state);
  }

  std::vector<std::string> Diagnostic(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : diagnostics) {
      if (key == name) values.push_back(value);
    }
    return values;
  }

  std::shared_ptr<gfx::NullDevice> device = gfx::CreateNullDevice();
  // Set before Build to draw on another device than the recording one.
  std::shared_ptr<gfx::Device> drawDevice;
  std::unique_ptr<World> world;
  RegionManager* regions = nullptr;
  std::shared_ptr<world::RenderSystem> render;
  std::vector<std::pair<std::string, std::string>> diagnostics;
  platform::KeyboardStateTracker keys;
};

}  // namespace render_test
