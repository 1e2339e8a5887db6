// A stick let go the way the README says, the cross on the fire pit by the
// spawn point, falls onto the pit and lays the campfire; let go with the
// cross on the ground beside the pit, it lands there and the pit stays as
// it was. Driven through the shipped bindings: the right button picks up,
// Q drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/world/shipped/player_seat.h"
#include "world/systems/reach_offer.h"

namespace shipped_world::player_seat {
namespace {

// The world all the cases play in, loaded once: each case puts back the
// player, the pit and the sticks it took (TearDown); a stick the pit took
// leaves the next nearest of thousands alike.
struct CampfireSite {
  SuiteShippedWorld loaded;
  Position standing = PlayerSeat::StandingPlayer(loaded.Get());
  std::vector<uint32_t> sticks = DrawnAs(loaded.Get(), GameAssetId("stick"));
};

class CampfireTest : public ::testing::Test, public PlayerSeat {
 protected:
  static void SetUpTestSuite() { site = std::make_unique<CampfireSite>(); }
  static void TearDownTestSuite() { site.reset(); }

  CampfireTest() : PlayerSeat(site->loaded.Get(), site->standing) {
    pit = Nearest(DrawnAs(firePit), spawn);
    if (pit != 0) pitAt = PoseOf(pit).position;
  }
  // What the case changed, put back for the next, whether it passed or
  // stopped half-way: a stick in hand is let go, the sticks it took lie
  // where they lay unless the pit took them, and the pit is a pit again.
  void TearDown() override {
    if (player != 0 && PlayerAgent().heldItem != 0) {
      const uint32_t held = PlayerAgent().heldItem;
      Tap(KeyOf(AgentInput::Drop));
      LetFall(held);
    }
    // The earliest place of a stick taken twice is where it lay.
    for (auto lay = taken.rbegin(); lay != taken.rend(); ++lay) {
      if (Exists(lay->id)) PoseOf(lay->id) = *lay;
    }
    if (pit != 0) RestorePit();
  }

  Model& LookOf(uint32_t id) { return world.Regions().GetProxy<Model>(id)->Get<Model>(); }
  Collision& BodyOf(uint32_t id) { return world.Regions().GetProxy<Collision>(id)->Get<Collision>(); }
  bool Exists(uint32_t id) { return world.Regions().GetProxy<Position>(id) != nullptr; }
  bool IsCampfire() {
    return LookOf(pit).modelAssetId == campfire && LookOf(pit).assetSource == AssetManager::kGameSource &&
           BodyOf(pit).modelId == campfire && BodyOf(pit).assetSource == AssetManager::kGameSource;
  }
  bool IsFirePit() {
    return LookOf(pit).modelAssetId == firePit && LookOf(pit).assetSource == AssetManager::kGameSource &&
           BodyOf(pit).modelId == firePit && BodyOf(pit).assetSource == AssetManager::kGameSource;
  }
  // A laid campfire made a fire pit again, for the next stick.
  void RestorePit() {
    LookOf(pit).modelAssetId = firePit;
    LookOf(pit).assetSource = AssetManager::kGameSource;
    BodyOf(pit).modelId = firePit;
    BodyOf(pit).assetSource = AssetManager::kGameSource;
  }

  // The stick lying nearest to the pit; 0 when none is left.
  uint32_t NearestStick() { return Nearest(site->sticks, pitAt); }
  // Flying to `stick`, looking at it, a right click takes it.
  uint32_t Take(uint32_t stick) {
    if (stick == 0) return 0;
    taken.push_back(PoseOf(stick));
    const float3 lies = PoseOf(stick).position;
    Place(kFlying, kFirstPerson, 0, lies + float3{0, 0.7f, -0.6f} - PlayerAgent().eyeOffset);
    LookAt(lies);
    world.Tick(kFrame);
    Click(AgentInput::PickUp);
    return PlayerAgent().heldItem == stick ? stick : 0;
  }

  // Looks at `point`, the body turned that way too, as the mouse turns
  // it: what is held turns with the body.
  void Face(float3 point) {
    LookAt(point);
    const float3 ahead = PlayerAgent().forward;
    const float half = 0.5f * std::atan2(ahead.x, ahead.z);
    PoseOf(player).rotation = {0, std::sin(half), 0, std::cos(half)};
  }

  // Walking, the feet at `feet` on the levelled ground of the spawn site;
  // a few frames let them find it.
  void StandAt(float3 feet) {
    Place(kWalking, kFirstPerson, 0, {feet.x, spawn.y, feet.z});
    world.Tick(kFrame, 3);
  }
  // Flying, the eye at `eye`.
  void HoverAt(float3 eye) {
    Place(kFlying, kFirstPerson, 0, eye - PlayerAgent().eyeOffset);
    world.Tick(kFrame);
  }

  void Tap(int key) {
    Press(key);
    world.Tick(kFrame);
    Release(key);
    world.Tick(kFrame);
  }
  // Until the stick is taken, or has lain still for a few frames; at most
  // five seconds.
  void LetFall(uint32_t stick) {
    for (int frame = 0, still = 0; frame < 100 && Exists(stick) && still < 5; ++frame) {
      world.Tick(kFrame);
      still = Exists(stick) && BodyOf(stick).rest ? still + 1 : 0;
    }
  }

  const int firePit = GameAssetId("fire_pit");
  const int campfire = GameAssetId("campfire");
  uint32_t pit = 0;
  float3 pitAt{0, 0, 0};
  // Where each stick Take took lay.
  std::vector<Position> taken;

  static inline std::unique_ptr<CampfireSite> site;
};

// Standing a step or two from the pit on any side, or flying over it, with
// the cross anywhere on it: the hint offers to drop the stick in, and Q lays
// the campfire.
TEST_F(CampfireTest, AStickDroppedWithTheCrossOnThePitLaysTheCampfire) {
  ASSERT_NE(player, 0u);
  ASSERT_NE(pit, 0u) << "a new world has no fire pit by the spawn point";
  ASSERT_GE(campfire, 0);
  const int drop = KeyOf(AgentInput::Drop);
  EXPECT_EQ(drop, 'Q');
  // From the pit towards the spawn point, and two other sides.
  const float3 towards = platform::math::Normalize(float3{spawn.x - pitAt.x, 0, spawn.z - pitAt.z});
  const float3 middle = pitAt + float3{0, 0.1f, 0};
  // The cross anywhere on the pit: on its middle, or on the stones of the
  // ring's near or far side (they stand 0.4 from its middle). On a near
  // stone's outer foot the reach touches the pit at its very edge, where a
  // stick let go would lie beside the pit.
  const float3 nearStone = pitAt + towards * 0.5f + float3{0, 0.03f, 0};
  const float3 nearStoneTop = pitAt + towards * 0.42f + float3{0, 0.1f, 0};
  const float3 farStone = pitAt - towards * 0.4f + float3{0, 0.15f, 0};
  struct Case {
    const char* name;
    bool walking;
    float3 at;  // the feet walking, the eye flying
    float3 looked;
  };
  const Case cases[] = {
      {"standing a step away", true, pitAt + towards * 1.0f, middle},
      {"standing two steps away", true, pitAt + towards * 1.8f, middle},
      {"standing east of it", true, pitAt + float3{1.5f, 0, 0}, middle},
      {"standing north of it", true, pitAt + float3{0, 0, 1.5f}, middle},
      {"flying over it", false, pitAt + towards * 0.8f + float3{0, 1.6f, 0}, middle},
      {"two steps away, the cross on the near stones", true, pitAt + towards * 1.9f, nearStone},
      {"a step away, the cross on a near stone's top", true, pitAt + towards * 1.2f, nearStoneTop},
      {"a step away, the cross on the far stones", true, pitAt + towards * 1.0f, farStone},
  };
  // What the screen and the output are told: the campfire laid, each time.
  const auto said = std::make_shared<std::vector<std::string>>();
  EventBus::AddListener<const char*, std::vector<std::string>>(
      event_id::CallScript,
      [said](const char* function, std::vector<std::string> arguments) {
        if (std::string(function) == "ThingBuilt") said->push_back(arguments.empty() ? "" : arguments.front());
      },
      EventBus::worldGeneration.load(), false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    said->clear();
    const uint32_t stick = Take(NearestStick());
    ASSERT_NE(stick, 0u) << "no stick was taken";
    if (c.walking) {
      StandAt(c.at);
    } else {
      HoverAt(c.at);
    }
    LookAt(c.looked);
    world.Tick(kFrame);
    EXPECT_EQ(PlayerInteraction().target, pit) << "the cross is not on the pit";
    EXPECT_NE(offered & AgentInput::Drop, 0u) << "the hint offers " << offered;
    EXPECT_NE(offered & world::kOfferTakenByTarget, 0u) << "the hint does not say the pit takes the stick";
    Tap(drop);
    EXPECT_EQ(PlayerAgent().heldItem, 0u);
    LetFall(stick);
    EXPECT_FALSE(Exists(stick)) << "the stick lies at " << PoseOf(stick).position.x << ", " << PoseOf(stick).position.z
                                << "; the pit is at " << pitAt.x << ", " << pitAt.z;
    EXPECT_TRUE(IsCampfire()) << "the pit is drawn as " << LookOf(pit).modelAssetId << "/" << LookOf(pit).assetSource;
    EXPECT_EQ(*said, std::vector<std::string>{"\"campfire\""}) << "the laid campfire is not said";
    RestorePit();
  }
}

// The cross on the ground well beside the ring: the stick lands where the
// cross was, and the pit stays a pit.
TEST_F(CampfireTest, AStickDroppedWithTheCrossBesideThePitLandsThereAndLaysNothing) {
  ASSERT_NE(player, 0u);
  ASSERT_NE(pit, 0u);
  const float3 towards = platform::math::Normalize(float3{spawn.x - pitAt.x, 0, spawn.z - pitAt.z});
  const float3 feet = pitAt + towards * 1.5f;
  // 1.2 across from where the player stands, some 1.9 from the pit's middle.
  const float3 across{-towards.z, 0, towards.x};
  float3 aimed = feet + across * 1.2f;
  aimed.y = Ground(aimed.x, aimed.z);
  const uint32_t stick = Take(NearestStick());
  ASSERT_NE(stick, 0u) << "no stick was taken";
  StandAt(feet);
  LookAt(aimed);
  world.Tick(kFrame);
  EXPECT_NE(offered & AgentInput::Drop, 0u) << "the hint offers " << offered;
  EXPECT_EQ(offered & world::kOfferTakenByTarget, 0u);
  Tap(KeyOf(AgentInput::Drop));
  EXPECT_EQ(PlayerAgent().heldItem, 0u);
  LetFall(stick);
  ASSERT_TRUE(Exists(stick));
  EXPECT_TRUE(BodyOf(stick).rest) << "the stick never came to rest";
  const float3 lies = PoseOf(stick).position;
  EXPECT_LT(HorizontalDistance(lies, aimed), 0.3f) << "the stick lies at " << lies.x << ", " << lies.z
                                                   << "; the cross was on " << aimed.x << ", " << aimed.z;
  EXPECT_NEAR(lies.y, Ground(lies.x, lies.z), 0.1f);
  EXPECT_TRUE(IsFirePit());
}

// The cross on the bare ground round the ring, near and a little further,
// on every side, the player facing it from beyond it or from its side (the
// stick held across the view then lies along the ring or across it,
// reaching towards the pit): where the hint says only "Q: drop", the stick
// lands where the marker stood and the pit stays a pit; where a stick let
// go would reach over the stones, the hint says "Q: drop it in" and Q lays
// the campfire.
TEST_F(CampfireTest, BesideTheRingTheHintSaysWhatADropDoes) {
  ASSERT_NE(player, 0u);
  ASSERT_NE(pit, 0u);
  const auto shape = AssetManager::Instance()->GetModelById(firePit, AssetManager::kGameSource);
  ASSERT_TRUE(shape && shape->GetCollisionModel());
  const platform::math::BoundingBox ring =
      shape->GetCollisionModel()->Transformed(PoseOf(pit).GetWorldMatrix()).GetBounds();
  const float outer = std::max(ring.extents.x, ring.extents.z);
  const int drop = KeyOf(AgentInput::Drop);
  int dropped = 0, taken = 0;
  for (int eighth = 0; eighth < 8; ++eighth) {
    const float side = static_cast<float>(eighth) * 0.25f * kPi;
    const float3 out = Level(side);
    const float3 along{-out.z, 0, out.x};
    for (const float beyond : {0.1f, 0.2f, 0.6f}) {
      float3 aimed = pitAt + out * (outer + beyond);
      aimed.y = Ground(aimed.x, aimed.z);
      for (const bool fromAside : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "side " << side << ", " << beyond << " beyond the ring, standing "
                                          << (fromAside ? "aside" : "beyond it"));
        const uint32_t stick = NearestStick();
        ASSERT_NE(stick, 0u) << "no stick lies in the world";
        const Position home = PoseOf(stick);
        ASSERT_EQ(Take(stick), stick) << "no stick was taken";
        StandAt(aimed + (fromAside ? along : out) * 1.4f);
        Face(aimed);
        world.Tick(kFrame, 2);
        ASSERT_NE(offered & AgentInput::Drop, 0u) << "the hint offers " << offered;
        const uint32_t indicator = world.Regions().GetProxy<Player>(player)->Get<Player>().indicatorEntity;
        ASSERT_NE(indicator, 0u) << "no marker stands";
        const float3 marker = PoseOf(indicator).position;
        const bool offeredIn = (offered & world::kOfferTakenByTarget) != 0;
        Tap(drop);
        EXPECT_EQ(PlayerAgent().heldItem, 0u);
        LetFall(stick);
        if (offeredIn) {
          ++taken;
          EXPECT_FALSE(Exists(stick)) << "the hint said \"drop it in\", yet the stick lies at "
                                      << PoseOf(stick).position.x << ", " << PoseOf(stick).position.z;
          EXPECT_TRUE(IsCampfire());
        } else {
          ++dropped;
          EXPECT_TRUE(IsFirePit()) << "the hint said \"drop\", yet the pit took the stick";
          ASSERT_TRUE(Exists(stick));
          const float3 lies = PoseOf(stick).position;
          EXPECT_LT(HorizontalDistance(lies, marker), 0.3f) << "the stick lies at " << lies.x << ", " << lies.z
                                                            << "; the marker stood at " << marker.x << ", "
                                                            << marker.z;
          // Back where it was taken from, out of the way of the next aim.
          PoseOf(stick) = home;
        }
        RestorePit();
      }
    }
  }
  // Both answers come up round the ring: near it a stick reaches over the
  // stones, further out it does not.
  EXPECT_GT(dropped, 0);
  EXPECT_GT(taken, 0);
}

// Let go while it already touches the pit or the ground within the ring
// (flying low over it, looking down, the hint offering to drop it in), the
// stick is neither built into the pit, which would then never take one, nor
// left stuck in the ground: the pit takes it and becomes the campfire.
TEST_F(CampfireTest, AStickLetGoTouchingThePitOrTheGroundInItLaysTheCampfire) {
  ASSERT_NE(player, 0u);
  ASSERT_NE(pit, 0u);
  // The stick is held 0.75 under the eye.
  const struct {
    const char* name;
    float eye;  // over the pit's foot
  } cases[] = {
      {"held within the pit's body", 0.85f},
      {"held in the ground within the ring", 0.72f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t stick = Take(NearestStick());
    ASSERT_NE(stick, 0u) << "no stick was taken";
    HoverAt(pitAt + float3{0, c.eye, 0});
    PlayerAgent().forward = {0, -1, 0};
    world.Tick(kFrame, 2);
    EXPECT_LT(PoseOf(stick).position.y, pitAt.y + 0.2f) << "the stick is not held within the pit";
    EXPECT_NE(offered & world::kOfferTakenByTarget, 0u) << "the hint offers " << offered;
    Tap(KeyOf(AgentInput::Drop));
    LetFall(stick);
    EXPECT_FALSE(Exists(stick)) << "the stick lies at " << PoseOf(stick).position.x << ", "
                                << PoseOf(stick).position.y << ", " << PoseOf(stick).position.z;
    EXPECT_TRUE(IsCampfire()) << "the pit is drawn as " << LookOf(pit).modelAssetId << "/"
                              << LookOf(pit).assetSource;
    RestorePit();
  }
}

// How far beyond the stones the hint still offers to drop the stick in, as
// a player finds it: the stick taken and held as it came or turned a
// quarter (along the view or across it), the cross put on the ground
// further and further out from the ring on each of four sides, the player
// standing a step or two beyond it, facing the pit. The README gives the
// band: up to about 0.55 m beyond the stones' outer edge, about 1 m from
// the pit's middle, whichever way.
TEST_F(CampfireTest, TheHintOffersTheStickInAsFarBeyondTheStonesAsTheReadmeSaysOnEverySide) {
  ASSERT_NE(player, 0u);
  ASSERT_NE(pit, 0u);
  const auto shape = AssetManager::Instance()->GetModelById(firePit, AssetManager::kGameSource);
  ASSERT_TRUE(shape && shape->GetCollisionModel());
  const platform::math::BoundingBox ring =
      shape->GetCollisionModel()->Transformed(PoseOf(pit).GetWorldMatrix()).GetBounds();
  const float3 sides[] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
  const float quarter = 0.5f * kPi;
  for (const float turn : {0.0f, quarter}) {
    const uint32_t stick = Take(NearestStick());
    ASSERT_NE(stick, 0u) << "no stick was taken";
    using platform::math::quaternion;
    const quaternion held{PlayerAgent().heldOrientation.x, PlayerAgent().heldOrientation.y,
                          PlayerAgent().heldOrientation.z, PlayerAgent().heldOrientation.w};
    const quaternion turned = held * quaternion::RotationAxis({0, 1, 0}, turn);
    PlayerAgent().heldOrientation = {turned.x, turned.y, turned.z, turned.w};
    for (const float3& out : sides) {
      // The stones' outer edge on this side, from the pit's middle.
      const float edge = std::abs(out.x) * ring.extents.x + std::abs(out.z) * ring.extents.z +
                         (ring.center.x - pitAt.x) * out.x + (ring.center.z - pitAt.z) * out.z;
      for (const float away : {1.0f, 1.8f}) {
        SCOPED_TRACE(::testing::Message() << "held turned " << turn << ", the cross out along " << out.x << ", "
                                          << out.z << ", standing " << away << " beyond it");
        float furthest = -1;
        for (int step = 0; step <= 20; ++step) {
          const float beyond = 0.05f * static_cast<float>(step);
          float3 aimed = pitAt + out * (edge + beyond);
          aimed.y = Ground(aimed.x, aimed.z);
          StandAt(aimed + out * away);
          Face(aimed);
          world.Tick(kFrame, 2);
          ASSERT_EQ(PlayerAgent().heldItem, stick);
          if ((offered & world::kOfferTakenByTarget) == 0) break;
          furthest = beyond;
        }
        std::printf("held turned %.2f, out along (%.0f, %.0f), %.1f m away: \"Q: drop it in\" up to %.3f m beyond "
                    "the stones, %.3f m from the middle\n",
                    static_cast<double>(turn), static_cast<double>(out.x), static_cast<double>(out.z),
                    static_cast<double>(away), static_cast<double>(furthest), static_cast<double>(edge + furthest));
        // The README: about 0.55 m beyond the stones, about 1 m from the middle.
        EXPECT_NEAR(furthest, 0.55f, 0.1f);
        EXPECT_NEAR(edge + furthest, 1.0f, 0.1f);
      }
    }
  }
}

}  // namespace
}  // namespace shipped_world::player_seat
