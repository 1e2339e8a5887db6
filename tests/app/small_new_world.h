#pragma once
// A game folder of the shipped game for a New World small enough to make
// quickly, and the things laid at one spot of it: where the tests look for
// the pickaxe a player's own model stands for.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/json_parser.h"
#include "geometry/cmf.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "tests/app/game_harness.h"
#include "world/collision_component.h"
#include "world/component_view.h"
#include "world/model_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"

// The pickaxe's spot, just ahead of a new player standing at (28, 28).
inline constexpr float kPickaxeSpotX = 28.0f;
inline constexpr float kPickaxeSpotZ = 28.9f;

// The shipped scripts, assets and world template in the harness's folder,
// a world 128 wide, and the game's own asset factory (real pictures).
inline void FillSmallGameFolder(GameHarness& harness) {
  const std::filesystem::path data = PROJECT_DATA_DIR;
  const std::filesystem::path game = harness.folder.path();
  const auto recursive = std::filesystem::copy_options::recursive;
  std::filesystem::copy(data / "Lua", game / "Lua", recursive);
  std::filesystem::copy(data / "Assets", game / "Assets", recursive);
  std::filesystem::copy(data / "Config" / "World", game / "Config" / "World", recursive);
  harness.folder.Write("Config/World/world.json", R"({"width":128,"regionWidth":64,"preSimulation":false})");
  harness.createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device,
                                  const std::filesystem::path& folder) {
    return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), folder);
  };
}

// New World from the main menu, run until it stands and half a second on.
inline void StartNewWorld(GameHarness& harness) {
  EventBus::Raise<std::string, std::string, JsonParser>(event_id::NewWorld, "World 1", "7", JsonParser("{}"));
  harness.FramesUntil([&] { return harness.game->GetWorld() && harness.game->GetWorld()->IsRunning(); });
  for (int frame = 0; frame < 30; ++frame) harness.Frame(1.0 / 60.0);
}

// Calls `visit` with each laid thing (placed, drawn and colliding) within
// half a metre of (x, z) on the ground's plane.
template <class Visit>
void ForEachLaidNear(GameHarness& harness, float x, float z, Visit visit) {
  RegionManager& regions = *harness.game->GetWorld()->GetRegionManager();
  ComponentView<world::Position, world::Model, world::Collision> view(
      regions.typeTable.Bit<world::Position>() | regions.typeTable.Bit<world::Model>() |
          regions.typeTable.Bit<world::Collision>(),
      regions.GetAllRegions());
  regions.CollectView(view, 0, false);
  for (auto& entity : view) {
    const world::Position& at = entity.Get<world::Position>();
    if (std::abs(at.position.x - x) > 0.5f || std::abs(at.position.z - z) > 0.5f) continue;
    visit(entity);
  }
}

// Whether the thing is drawn as `own`: the world keeps a copy of a model
// without collision volumes, so its first mesh part is compared point by
// point.
inline void ExpectDrawnAs(const geometry::CMF& drawn, const geometry::CMF& own) {
  ASSERT_EQ(drawn.GetLodGroups().size(), own.GetLodGroups().size());
  ASSERT_FALSE(own.GetLodGroups().empty());
  const auto& drawnPart = *drawn.GetLodGroups()[0].GetMeshes().at(0).GetParts().at(0);
  const auto& ownPart = *own.GetLodGroups()[0].GetMeshes().at(0).GetParts().at(0);
  ASSERT_EQ(drawnPart.vertices.size(), ownPart.vertices.size());
  for (std::size_t i = 0; i < ownPart.vertices.size(); ++i) {
    EXPECT_EQ(drawnPart.vertices[i].position, ownPart.vertices[i].position) << "point " << i;
  }
}
