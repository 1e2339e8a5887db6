// How far beyond the fire pit's stones the hint offers to drop a held stick
// in, in a new world made from the shipped data, measured as a player
// aims: the stick picked up with the right button, the cross put on the
// ground further and further out from the stones' outer edge, looking
// towards the pit and looking past it from either side, from a step or two
// away. The README gives the distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "tests/app/game_harness.h"
#include "tests/app/mesh_boxes.h"
#include "tests/app/own_model_sources.h"
#include "tests/app/player_hands.h"
#include "tests/app/small_new_world.h"
#include "world/agent_input.h"
#include "world/systems/reach_offer.h"
#include "world/terrain/terrain_system.h"

namespace fs = std::filesystem;
namespace math = platform::math;
using math::float3;

namespace {

// Where a new world lays the fire pit and the stick, from the player at (28, 28).
constexpr float kPitX = 30.0f, kPitZ = 30.5f;
constexpr float kStickX = 26.5f, kStickZ = 30.0f;
// A standing player's eye over the ground, and how far ahead the cross lies.
constexpr float kEyeOverGround = 1.3f;
constexpr float kCrossAhead = 1.5f;

class DropIn : public ::testing::Test {
 protected:
  void SetUp() override {
    FillSmallGameFolder(harness);
    ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
    ASSERT_NO_FATAL_FAILURE(StartNewWorld(harness));
    // Its listeners hear the world now running.
    hint = std::make_unique<player_hands::OfferWatch>();
    terrain = harness.game->GetWorld()->GetSystem<world::TerrainSystem>("TerrainSystem");
    ASSERT_TRUE(terrain);
  }
  void TearDown() override { harness.Stop(); }

  float Ground(float x, float z) const { return terrain->GetHeight(x, z); }

  // The stick in the hands, taken as a player takes it.
  void TakeTheStick() {
    const float3 stick{kStickX, Ground(kStickX, kStickZ), kStickZ};
    player_hands::PutEyeAt(harness, stick + float3{0, kEyeOverGround, -1.0f});
    player_hands::LookAt(harness, stick + float3{0, 0.03f, 0});
    for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
    player_hands::Click(harness, platform::MessageKind::RButtonDown, platform::MessageKind::RButtonUp);
  }

  // Whether, with the eye `from` the cross on the ground at (x, z), the hint
  // offers to drop what is held in.
  bool OffersDropIn(float x, float z, float3 from) {
    const float3 cross{x, Ground(x, z), z};
    player_hands::PutEyeAt(harness, cross + from + float3{0, kEyeOverGround, 0});
    player_hands::LookAt(harness, cross);
    for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
    return (*hint->offered & world::Drop) != 0 && (*hint->offered & world::kOfferTakenByTarget) != 0;
  }

  // The furthest distance beyond the stones' outer edge, in steps of 5 cm
  // out from the edge, at which the drop in is offered; -1 when never.
  float Furthest(float edgeX, float3 from) {
    float furthest = -1;
    for (int step = 0; step <= 30; ++step) {
      const float beyond = 0.05f * static_cast<float>(step);
      if (!OffersDropIn(edgeX - beyond, kPitZ, from)) break;
      furthest = beyond;
    }
    return furthest;
  }

  GameHarness harness{own_model::ReadBytes(fs::path(PROJECT_DATA_DIR) / "Config" / "Game" / "game.json")};
  std::shared_ptr<world::TerrainSystem> terrain;
  std::unique_ptr<player_hands::OfferWatch> hint;
};

TEST_F(DropIn, TheHintOffersTheStickInAsFarBeyondTheStonesAsTheReadmeSays) {
  float edgeX = 0;
  ForEachLaidNear(harness, kPitX, kPitZ, [&](auto& entity) {
    const world::Model& look = entity.template Get<world::Model>();
    const auto cmf = AssetManager::Instance()->GetModelById(look.modelAssetId, look.assetSource);
    if (!cmf || cmf->GetLodGroups().empty()) return;
    for (const auto& box : MeshBoxes(*cmf, entity.template Get<world::Position>().GetWorldMatrix())) {
      edgeX = edgeX == 0 ? box.Min().x : std::min(edgeX, box.Min().x);
    }
  });
  ASSERT_NE(edgeX, 0.0f) << "no fire pit at its place";
  TakeTheStick();
  ASSERT_NE(player_hands::Held(harness), 0u) << "the stick was not taken";

  const struct {
    const char* look;
    float3 from;  // the eye from the cross, over the ground
  } looks[] = {{"towards the pit, a step away", {-0.8f, 0, 0}},
               {"towards the pit, two steps away", {-2.0f, 0, 0}},
               {"past the pit from one side", {0, 0, -kCrossAhead}},
               {"past the pit from the other side", {0, 0, kCrossAhead}}};
  for (const auto& look : looks) {
    SCOPED_TRACE(look.look);
    const float furthest = Furthest(edgeX, look.from);
    std::printf("looking %s: \"Q: drop it in\" up to %.2f m beyond the stones\n", look.look, furthest);
    // The README: up to about 0.55 m beyond the stones, whichever way.
    EXPECT_GE(furthest, 0.45f);
    EXPECT_LE(furthest, 0.65f);
  }
}

}  // namespace
