// A large model of one's own round the player: a real file's eight cubes,
// 12.7 m across, in place of the pickaxe, so that a new player stands
// inside the cube round its origin. From inside, none of its faces is
// drawn towards the eye, and the hint offers nothing of it whichever way
// the player looks; from outside, looking down at that cube, the hint
// offers to pick it up and the aim marker stands on its top, in view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "geometry/cmf.h"
#include "platform/gfx/null_device.h"
#include "render/render_system.h"
#include "tests/app/game_harness.h"
#include "tests/app/mesh_boxes.h"
#include "tests/app/own_model_sources.h"
#include "tests/app/player_hands.h"
#include "tests/app/small_new_world.h"
#include "world/agent_input.h"

namespace fs = std::filesystem;
namespace math = platform::math;
using math::float3;

namespace {

bool Holds(const math::BoundingBox& box, float3 point) {
  const float3 low = box.Min(), high = box.Max();
  return point.x > low.x && point.x < high.x && point.y > low.y && point.y < high.y && point.z > low.z &&
         point.z < high.z;
}

// Where the aim marker was drawn in the last frame (over everything,
// without the depth test), and where the frame's view puts that point on
// the picture: x and y within -1 .. 1 and beyond the near plane when seen.
struct MarkerSeen {
  std::optional<float3> drawnAt;
  float3 onPicture{0, 0, 0};
  float depth = 0;  // from the eye along the view
};

MarkerSeen DrawnMarker(GameHarness& harness, float3 at) {
  MarkerSeen seen;
  for (const platform::gfx::NullDraw& draw : harness.LastDevice().Draws()) {
    if (draw.depth.depthEnable) continue;
    math::float4x4 world;
    if (draw.constants.size() < sizeof world) continue;
    std::memcpy(&world, draw.constants.data(), sizeof world);
    const float3 placed{world.m[3][0], world.m[3][1], world.m[3][2]};
    if (math::Distance(placed, at) < 1e-3f) seen.drawnAt = placed;
  }
  const auto render = harness.game->GetWorld()->GetRenderSystem();
  if (!render) return seen;
  const float3 inView = math::TransformPoint(at, render->GetView());
  seen.depth = -inView.z;
  seen.onPicture = math::TransformPoint(inView, render->GetProjection());
  return seen;
}

float3 PositionOf(GameHarness& harness, std::uint32_t id) {
  RegionManager& regions = *harness.game->GetWorld()->GetRegionManager();
  const auto all = regions.GetAllRegions();
  const auto read = static_cast<std::uint32_t>(regions.typeTable.Bit<world::Position>());
  float3 at{0, 0, 0};
  TaskManager::Instance().RunTask(Task("Test_Where", LockSet(read, 0, RegionManager::GetRegionIds(all)), [&] {
    if (const auto proxy = regions.GetProxy<world::Position>(id)) at = proxy->Get<world::Position>().position;
  }));
  return at;
}

TEST(OwnModelSeen, ALargeModelRoundThePlayerIsOfferedOnlyWhereItIsSeenWithTheMarkerOnIt) {
  GameHarness harness(own_model::ReadBytes(fs::path(PROJECT_DATA_DIR) / "Config" / "Game" / "game.json"));
  FillSmallGameFolder(harness);
  ASSERT_EQ(own_model::ConvertLargeCubesAsPickaxe(harness.folder.path()), 0);
  ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
  ASSERT_NO_FATAL_FAILURE(StartNewWorld(harness));
  player_hands::OfferWatch hint;

  std::uint32_t model = 0;
  std::vector<math::BoundingBox> cubes;
  ForEachLaidNear(harness, kPickaxeSpotX, kPickaxeSpotZ, [&](auto& entity) {
    const world::Model& look = entity.template Get<world::Model>();
    const auto cmf = AssetManager::Instance()->GetModelById(look.modelAssetId, look.assetSource);
    if (!cmf) return;
    model = look.id;
    cubes = MeshBoxes(*cmf, entity.template Get<world::Position>().GetWorldMatrix());
  });
  ASSERT_NE(model, 0u);
  ASSERT_EQ(cubes.size(), 8u);
  const float3 eye = player_hands::Eye(harness);
  const math::BoundingBox* round = nullptr;
  for (const auto& cube : cubes) {
    if (Holds(cube, eye)) round = &cube;
  }
  ASSERT_NE(round, nullptr) << "the new player does not stand inside one of the model's cubes";

  // Inside: every face of the cube round the eye is drawn away from it, and
  // the other cubes lie beyond reach.
  const struct {
    const char* name;
    float3 direction;
  } looks[] = {{"ahead", {0, 0, 1}},     {"at the spot", {0, -0.6f, 0.8f}}, {"down", {0.1f, -1, 0}},
               {"up", {0, 1, 0.1f}},      {"left", {1, 0, 0}},               {"right", {-1, 0, 0}},
               {"behind", {0, 0, -1}},    {"to a corner", {1, -0.5f, -1}}};
  for (const auto& look : looks) {
    player_hands::LookAt(harness, eye + look.direction);
    for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
    EXPECT_EQ(*hint.offered & world::PickUp, 0u) << "looking " << look.name << " from inside the model";
  }

  // Outside, 1.5 m over the top of that cube (within a thing's reach of
  // where it lies), looking down at it as steeply as the mouse turns.
  const float3 middle = round->center;
  const float face = round->Max().y;
  const float3 over{middle.x, face + 1.5f, middle.z};
  for (const auto& cube : cubes) ASSERT_FALSE(Holds(cube, over)) << "the eye is inside another cube";
  player_hands::PutEyeAt(harness, over);
  player_hands::LookAt(harness, {middle.x, face, middle.z + 0.3f});
  for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
  harness.LastDevice().ClearDraws();
  harness.Frame(1.0 / 60.0);
  EXPECT_NE(*hint.offered & world::PickUp, 0u) << "looking at the model from outside";
  const std::uint32_t marker = player_hands::Marker(harness);
  ASSERT_NE(marker, 0u) << "the hint offers without the marker";
  const float3 landing = PositionOf(harness, marker);
  EXPECT_NEAR(landing.y, face, 0.05f) << "the marker is not on the face the player looks at";
  const MarkerSeen seen = DrawnMarker(harness, landing);
  EXPECT_TRUE(seen.drawnAt.has_value()) << "the marker is not drawn";
  EXPECT_GT(seen.depth, 0.1f) << "the marker is not before the eye";
  EXPECT_LT(std::abs(seen.onPicture.x), 1.0f);
  EXPECT_LT(std::abs(seen.onPicture.y), 1.0f);
  harness.Stop();
}

}  // namespace
