// The player's seat in a new world as shipped, driven through the shipped
// key and mouse bindings: moving sideways as the drawn view shows it, what
// the reach offers standing and crouched, digging at the feet, and a tree
// struck wherever its trunk is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "geometry/cmf.h"
#include "platform/math/matrix.h"
#include "tests/world/shipped/player_seat.h"
#include "world/asset_entity_manager.h"

namespace shipped_world::player_seat {
namespace {

// D moves the player to the right of the picture the render system draws
// and A to its left, whichever way the player looks, walking or flying,
// seen from the eye or from behind.
TEST_F(PlayerSeatTest, DMovesToTheRightOfTheDrawnViewAndALeft) {
  ASSERT_NE(player, 0u);
  // The Controls menu names them so.
  EXPECT_EQ(KeyOf(AgentInput::MoveRight), 'D');
  EXPECT_EQ(KeyOf(AgentInput::MoveLeft), 'A');
  struct Side {
    const char* name;
    AgentInput action;
    float sign;
  };
  const Side sides[] = {{"D", AgentInput::MoveRight, 1}, {"A", AgentInput::MoveLeft, -1}};
  for (int state : {kWalking, kFlying}) {
    for (int camera : {kFirstPerson, kThirdPerson}) {
      // Seen from behind, the view turns with the player as from the eye.
      const std::vector<float> yaws = camera == kFirstPerson ? std::vector<float>{0.0f, 0.5f * kPi, kPi, 1.5f * kPi, 0.61f}
                                                            : std::vector<float>{0.5f * kPi, 0.61f};
      for (float yaw : yaws) {
        for (const Side& side : sides) {
          SCOPED_TRACE(testing::Message() << side.name << (state == kWalking ? ", walking" : ", flying")
                                          << (camera == kFirstPerson ? ", first person" : ", third person")
                                          << ", yaw " << yaw);
          Seat(state, camera, yaw);
          const auto shift = ScreenShift();
          const float3 moved = MovedWhileHeld(KeyOf(side.action), 5);
          const float across = HorizontalDistance(moved, {0, 0, 0});
          EXPECT_GT(across, 0.3f) << "the player hardly moved";
          EXPECT_LT(std::fabs(platform::math::Dot(moved, Level(yaw))), 0.2f * across) << "not sideways";
          EXPECT_GT(side.sign * shift(moved), 0.05f)
              << "moved by (" << moved.x << ", " << moved.y << ", " << moved.z << "), across the screen by "
              << shift(moved);
        }
      }
    }
  }
}

// A stick, a stone and the pickaxe lying on the ground ahead are offered
// to a standing player looking at them up to about 2 m from the feet, to a
// crouching one up to about 2.3 m (as the README says), and not a little
// further.
TEST_F(PlayerSeatTest, ThingsOnTheGroundAreOfferedWithinTheReachTheReadmeNames) {
  ASSERT_NE(player, 0u);
  const std::shared_ptr<Entity> stoneKind = AssetManager::Instance()->GetItem("Stone");
  ASSERT_NE(stoneKind, nullptr);
  const std::map<std::string, uint32_t> things = {
      {"stick", Nearest(DrawnAs(GameAssetId("stick")), spawn)},
      {"stone", Nearest(DrawnAs(stoneKind->GetId()), spawn)},
      {"pickaxe", Nearest(DrawnAs(GameAssetId("pickaxe")), spawn)}};
  // Offered standing and crouched; at 2.25 a standing player is at the edge
  // of its reach (it depends on the thing's size), a crouching one within.
  enum Offer { kNo, kYes, kEither };
  struct Case {
    float fromFeet;
    Offer standing, crouched;
  };
  const Case cases[] = {{0.5f, kYes, kYes}, {1.0f, kYes, kYes},    {1.5f, kYes, kYes},
                        {2.0f, kYes, kYes}, {2.25f, kEither, kYes}, {2.7f, kNo, kNo}};
  // Behind the spawn point, where nothing else lies.
  const float yaw = kPi;
  const int crouch = KeyOf(AgentInput::Crouch);
  for (const auto& [name, thing] : things) {
    ASSERT_NE(thing, 0u) << name;
    const Position kept = PoseOf(thing);
    // As high over the ground as it lay.
    const float lift = kept.position.y - Ground(kept.position.x, kept.position.z);
    for (bool crouched : {false, true}) {
      Seat(kWalking, kFirstPerson, yaw);
      if (crouched) Press(crouch);
      world.Tick(kFrame);
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << name << (crouched ? ", crouched" : ", standing") << ", " << c.fromFeet
                                        << " from the feet");
        const float3 feet = PoseOf(player).position;
        float3 at = feet + Level(yaw) * c.fromFeet;
        at.y = Ground(at.x, at.z) + lift;
        PoseOf(thing).position = at;
        LookAt(at);
        world.Tick(kFrame, 2);
        // Aimed again once the player and the thing have settled: on a
        // slope either may have moved a little, and a thin thing close to
        // the feet is missed by a few centimetres.
        LookAt(PoseOf(thing).position);
        world.Tick(kFrame);
        const float eyeOverGround = Eye().y - Ground(feet.x, feet.z);
        EXPECT_NEAR(eyeOverGround, crouched ? 0.6f : 1.3f, 0.1f);
        const Offer expected = crouched ? c.crouched : c.standing;
        if (expected == kEither) continue;
        const bool targeted = PlayerInteraction().target == thing;
        const float3 eye = Eye(), lies = PoseOf(thing).position;
        EXPECT_EQ(targeted, expected == kYes)
            << "the action system's target is " << PlayerInteraction().target << "; eye (" << eye.x << ", " << eye.y
            << ", " << eye.z << "), thing at (" << lies.x << ", " << lies.y << ", " << lies.z << "), ground there "
            << Ground(lies.x, lies.z);
        EXPECT_EQ((offered & AgentInput::PickUp) != 0, expected == kYes) << "the hint offers " << offered;
      }
      Release(crouch);
    }
    PoseOf(thing) = kept;
  }
}

// Blow after blow, the pickaxe digs the ground under the feet and the
// ground just ahead of them: the hollow it makes stays within reach.
TEST_F(PlayerSeatTest, DiggingUnderAndJustAheadOfTheFeetGoesOnBlowAfterBlow) {
  ASSERT_NE(player, 0u);
  Seat(kWalking, kFirstPerson, kPi);
  ASSERT_NE(TakePickaxe(), 0u);
  struct Spot {
    const char* name;
    float ahead;
  };
  for (const Spot& spot : {Spot{"under the feet", 0.0f}, Spot{"just ahead", 1.0f}}) {
    SCOPED_TRACE(spot.name);
    Seat(kWalking, kFirstPerson, kPi);
    const float3 feet = PoseOf(player).position + Level(kPi) * spot.ahead;
    const int x = static_cast<int>(std::lround(feet.x)), z = static_cast<int>(std::lround(feet.z));
    for (int blow = 1; blow <= 10; ++blow) {
      SCOPED_TRACE(testing::Message() << "blow " << blow);
      const float before = terrain->GetVertex(x, z).height;
      // At the vertex, a little ahead of it when it lies under the eye.
      LookAt({static_cast<float>(x), before, static_cast<float>(z) - 0.3f});
      world.Tick(kFrame);
      EXPECT_NE(offered & AgentInput::Interact, 0u) << "the strike is not offered";
      Click(AgentInput::Interact);
      const float after = terrain->GetVertex(x, z).height;
      EXPECT_LT(after, before) << "the blow dug nothing";
      if (!(after < before)) break;
    }
  }
}

// Blow after blow on the ground near the end of the reach, looking at it
// at a slant and not stepping closer, the hollow sinks out of reach: the
// strike is no more offered, and the screen says why, once.
TEST_F(PlayerSeatTest, DiggingAtASlantSaysWhenTheHollowSinksOutOfReach) {
  ASSERT_NE(player, 0u);
  Seat(kWalking, kFirstPerson, kPi);
  ASSERT_NE(TakePickaxe(), 0u);
  Seat(kWalking, kFirstPerson, kPi);
  const auto said = std::make_shared<int>(0);
  EventBus::AddListener<const char*, std::vector<std::string>>(
      event_id::CallScript,
      [said](const char* function, std::vector<std::string>) {
        if (std::string(function) == "GroundOutOfReach") ++*said;
      },
      EventBus::worldGeneration.load(), false);
  const float3 spot = PoseOf(player).position + Level(kPi) * 1.9f;
  LookAt({spot.x, Ground(spot.x, spot.z), spot.z});
  world.Tick(kFrame);
  ASSERT_NE(offered & AgentInput::Interact, 0u) << "the strike is not offered";
  int blows = 0;
  while ((offered & AgentInput::Interact) != 0 && blows < 40) {
    Click(AgentInput::Interact);
    ++blows;
  }
  world.Tick(kFrame, 3);
  EXPECT_EQ(offered & AgentInput::Interact, 0u) << "after " << blows << " blows the hollow is still in reach";
  EXPECT_EQ(*said, 1) << "after " << blows << " blows";
}

// The drawn trunk of a tree, its left and right edges as well as its
// middle, low and high, offers the strike of the pickaxe held.
TEST_F(PlayerSeatTest, ATreeTrunkOffersTheStrikeWhereverTheCrossIsOnIt) {
  ASSERT_NE(player, 0u);
  Seat(kWalking, kFirstPerson, kPi);
  ASSERT_NE(TakePickaxe(), 0u);
  std::shared_ptr<Entity> treeAsset;
  AssetEntityManager* worldAssets = AssetManager::Instance()->GetWorldEntityManager();
  ASSERT_NE(worldAssets, nullptr);
  ASSERT_TRUE(AssetManager::Instance()->FindAssetByPath(*worldAssets, "tree", treeAsset));
  const uint32_t tree = Nearest(DrawnAs(treeAsset->GetId(), AssetManager::kWorldSource), spawn);
  ASSERT_NE(tree, 0u);
  const auto model = AssetManager::Instance()->GetModelById(treeAsset->GetId(), AssetManager::kWorldSource);
  ASSERT_NE(model, nullptr);
  const Position pose = PoseOf(tree);
  const float4x4 placement = pose.GetWorldMatrix();
  const float3 base = pose.position;
  // The drawn trunk's radius at a height over its foot (below its lowest
  // branch): the farthest of the nearest level of detail's vertices round
  // its axis at that height.
  const auto drawnRadius = [&](float height) {
    float radius = 0;
    for (const auto& mesh : model->GetLodGroup(0)->GetMeshes()) {
      for (const auto& part : mesh.GetParts()) {
        for (const auto& vertex : part->vertices) {
          const float3 at = platform::math::TransformPoint(
              platform::math::TransformPoint(vertex.position, mesh.GetTransform()), placement);
          if (std::fabs(at.y - base.y - height) < 0.15f && HorizontalDistance(at, base) < 0.6f) {
            radius = std::max(radius, HorizontalDistance(at, base));
          }
        }
      }
    }
    return radius;
  };

  // Flying, the eye 1.3 over the tree's foot and 1.6 from its axis, on the
  // side of the spawn point.
  const float3 away = platform::math::Normalize(float3{spawn.x - base.x, 0, spawn.z - base.z});
  const float3 across = platform::math::Cross({0, 1, 0}, away);
  for (float height : {0.3f, 0.9f, 1.5f}) {
    const float radius = drawnRadius(height);
    ASSERT_GT(radius, 0.1f) << "no trunk drawn at " << height;
    // Well within the outline of the drawn tube, whatever its sides.
    for (float share : {-0.6f, -0.3f, 0.0f, 0.3f, 0.6f}) {
      SCOPED_TRACE(testing::Message() << "at " << height << " over the foot, " << share << " of the radius "
                                      << radius << " across");
      Seat(kFlying, kFirstPerson, 0);
      PoseOf(player).position = base + away * 1.6f + float3{0, 1.3f, 0} - PlayerAgent().eyeOffset;
      LookAt(base + float3{0, height, 0} + across * (share * radius));
      world.Tick(kFrame, 2);
      EXPECT_EQ(PlayerInteraction().target, tree);
      EXPECT_NE(offered & AgentInput::Interact, 0u) << "the strike is not offered";
    }
  }
}

// Struck low on its trunk from a step away, a tree is cut where the blows
// landed, not where the reach would end beyond the trunk.
TEST_F(PlayerSeatTest, ATreeIsCutWhereItWasStruck) {
  ASSERT_NE(player, 0u);
  Seat(kWalking, kFirstPerson, kPi);
  ASSERT_NE(TakePickaxe(), 0u);
  std::shared_ptr<Entity> treeAsset;
  AssetEntityManager* worldAssets = AssetManager::Instance()->GetWorldEntityManager();
  ASSERT_TRUE(AssetManager::Instance()->FindAssetByPath(*worldAssets, "tree", treeAsset));
  const uint32_t tree = Nearest(DrawnAs(treeAsset->GetId(), AssetManager::kWorldSource), spawn);
  ASSERT_NE(tree, 0u);
  const Position pose = PoseOf(tree);
  const float3 base = pose.position;
  const float3 away = platform::math::Normalize(float3{spawn.x - base.x, 0, spawn.z - base.z});
  const float struck = 0.5f;
  Seat(kFlying, kFirstPerson, 0);
  PoseOf(player).position = base + away * 1.5f + float3{0, 1.3f, 0} - PlayerAgent().eyeOffset;
  LookAt(base + float3{0, struck, 0});
  world.Tick(kFrame);
  ASSERT_EQ(PlayerInteraction().target, tree);
  for (int blow = 0; blow < 40 && world.Regions().GetProxy<Position>(tree) != nullptr; ++blow) {
    Click(AgentInput::Interact);
  }
  ASSERT_EQ(world.Regions().GetProxy<Position>(tree), nullptr) << "the tree still stands";
  world.Tick(kFrame, 2);
  // The two halves stand where the tree stood; the lower one ends at the cut.
  float cut = std::numeric_limits<float>::max();
  world.ForEach<Model>([&](const auto& entity) {
    const Position& at = entity.template Get<Position>();
    const Model& drawn = entity.template Get<Model>();
    if (drawn.assetSource != AssetManager::kWorldSource || HorizontalDistance(at.position, base) > 0.01f) return;
    const auto half = AssetManager::Instance()->GetModelById(drawn.modelAssetId, drawn.assetSource);
    if (!half || half->GetLodGroups().empty()) return;
    float lowest = std::numeric_limits<float>::max(), highest = std::numeric_limits<float>::lowest();
    for (const auto& mesh : half->GetLodGroup(0)->GetMeshes()) {
      for (const auto& part : mesh.GetParts()) {
        for (const auto& vertex : part->vertices) {
          const float y = platform::math::TransformPoint(vertex.position, at.GetWorldMatrix()).y;
          lowest = std::min(lowest, y);
          highest = std::max(highest, y);
        }
      }
    }
    if (lowest < base.y + 0.05f) cut = std::min(cut, highest);
  });
  ASSERT_LT(cut, std::numeric_limits<float>::max()) << "no lower half stands at the tree's foot";
  EXPECT_NEAR(cut - base.y, struck, 0.15f);
}

}  // namespace
}  // namespace shipped_world::player_seat
