// Space, held by a flying player, rises straight up whichever way the
// player looks: looking down to find something and rising does not throw
// the player ahead.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/world/shipped/player_seat.h"

namespace shipped_world::player_seat {
namespace {

TEST_F(PlayerSeatTest, SpaceRisesStraightUpLookingDownLevelOrUp) {
  ASSERT_NE(player, 0u);
  // The Controls menu names it so.
  const int space = KeyOf(AgentInput::Ascend);
  EXPECT_EQ(space, ' ');
  const float sixty = kPi / 3;
  for (float pitch : {-sixty, 0.0f, sixty}) {
    for (float yaw : {0.0f, 0.5f * kPi, kPi, 1.5f * kPi, 0.61f}) {
      SCOPED_TRACE(testing::Message() << "pitch " << pitch << ", yaw " << yaw);
      Seat(kFlying, kFirstPerson, yaw);
      PlayerAgent().forward = Level(yaw) * std::cos(pitch) + float3{0, std::sin(pitch), 0};
      // Half a second of game time.
      const float3 moved = MovedWhileHeld(space, 10);
      const float way = platform::math::Length(moved);
      EXPECT_GT(way, 5.0f) << "the player hardly rose";
      EXPECT_GE(moved.y, 0.95f * way) << "moved by (" << moved.x << ", " << moved.y << ", " << moved.z << ")";
    }
  }
}

}  // namespace
}  // namespace shipped_world::player_seat
