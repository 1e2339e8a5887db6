// The pickaxe the player holds, as the frame draws it in the shipped world:
// seen from the eyes, in the hand (low on the right, over the world); seen
// from behind, where the world holds it and at its own size, like any other
// thing, and nothing drawn in the hand's way.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "platform/gfx/null_device.h"
#include "render/render_system.h"
#include "tests/world/shipped/drawn_on_device.h"
#include "tests/world/shipped/player_seat.h"

namespace shipped_world::player_seat {
namespace {

class HeldViewTest : public PlayerSeatTest {
 protected:
  void SetUp() override {
    render = world.Get().GetRenderSystem();
    ASSERT_NE(render, nullptr);
    AttachDrawing(world);
    render->SetNewRegionBudget(std::numeric_limits<double>::infinity());
  }
  void TearDown() override { DetachDrawing(); }

  struct Drawn {
    int whereHeld = 0;  // draws placing something by the held thing's own world matrix
    int inTheHand = 0;  // draws into the front of the depth range, where the hand's are
  };

  // One frame seen through `camera` from where the player is now.
  Drawn DrawFrame(int camera, uint32_t held) {
    world.Regions().GetProxy<Player>(player)->Get<Player>().cameraMode = camera;
    world.Device()->ClearDraws();
    render->UpdateRegions(0.0, world.Regions().GetAllRegions());
    const float4x4 placed = PoseOf(held).GetWorldMatrix();
    Drawn drawn;
    for (const platform::gfx::NullDraw& draw : world.Device()->Draws()) {
      if (draw.viewport.maxDepth - draw.viewport.minDepth < 0.5f) ++drawn.inTheHand;
      for (const float4x4& at : DrawnWorlds(draw)) drawn.whereHeld += at == placed ? 1 : 0;
    }
    return drawn;
  }

  std::shared_ptr<world::RenderSystem> render;
};

TEST_F(HeldViewTest, FromBehindTheHeldPickaxeIsDrawnWhereTheWorldHoldsItAtItsOwnSize) {
  Seat(kFlying, kFirstPerson, 0);
  const uint32_t pickaxe = TakePickaxe();
  ASSERT_NE(pickaxe, 0u);
  world.Tick(kFrame, 2);
  // The world holds it before the eyes, as large as it lay on the ground.
  const Position held = PoseOf(pickaxe);
  EXPECT_LT(platform::math::Distance(held.position, Eye()), PlayerAgent().holdDistance);
  EXPECT_EQ(held.scale, (float3{1, 1, 1}));

  const Drawn behind = DrawFrame(kThirdPerson, pickaxe);
  EXPECT_GT(behind.whereHeld, 0) << "from behind, the pickaxe is not drawn where the world holds it";
  EXPECT_EQ(behind.inTheHand, 0) << "from behind, something is drawn in the hand before the eyes";

  const Drawn fromTheEyes = DrawFrame(kFirstPerson, pickaxe);
  EXPECT_EQ(fromTheEyes.whereHeld, 0) << "from the eyes, the pickaxe is drawn where it is held, not in the hand";
  EXPECT_GT(fromTheEyes.inTheHand, 0) << "from the eyes, nothing is drawn in the hand";
}

}  // namespace
}  // namespace shipped_world::player_seat
