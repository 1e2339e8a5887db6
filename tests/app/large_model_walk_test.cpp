// A large model of one's own, walked up to and away from as a player does:
// a real file's eight cubes, 12.7 m across, in place of the pickaxe of a
// new world made from the shipped data. The player walks (F) at each face
// of a lower cube that stands free, W held through the window procedure,
// and backs away with S: whenever the player's reach meets the face from
// outside (the face within reach and in view), the hint offers to pick it
// up, and S takes the player back from it. Stopped by the model's collider,
// the player is told on the screen that its own model stops it there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/window_procedure.h"
#include "assets/manager/asset_manager.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "platform/message.h"
#include "tests/app/game_harness.h"
#include "tests/app/mesh_boxes.h"
#include "tests/app/own_model_sources.h"
#include "tests/app/player_hands.h"
#include "tests/app/small_new_world.h"
#include "world/agent_input.h"
#include "world/systems/action_system.h"
#include "world/terrain/terrain_system.h"

namespace fs = std::filesystem;
namespace math = platform::math;
using math::float3;

namespace {

bool Inside(const math::BoundingBox& box, float3 point) {
  const float3 low = box.Min(), high = box.Max();
  return point.x > low.x && point.x < high.x && point.y > low.y && point.y < high.y && point.z > low.z &&
         point.z < high.z;
}

// Whether the segment from `from` to `to` meets the box (slab by slab).
bool Meets(const math::BoundingBox& box, float3 from, float3 to) {
  const float low[3] = {box.Min().x, box.Min().y, box.Min().z};
  const float high[3] = {box.Max().x, box.Max().y, box.Max().z};
  const float start[3] = {from.x, from.y, from.z};
  const float along[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
  float enter = 0, leave = 1;
  for (int axis = 0; axis < 3; ++axis) {
    if (along[axis] == 0) {
      if (start[axis] < low[axis] || start[axis] > high[axis]) return false;
      continue;
    }
    float t0 = (low[axis] - start[axis]) / along[axis], t1 = (high[axis] - start[axis]) / along[axis];
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
  }
  return enter <= leave;
}

// The player's reach as the hint decides it: from the eye along the view.
struct Reach {
  float3 eye, end;
};

Reach ReachOf(GameHarness& harness) {
  Reach reach;
  player_hands::WithPlayer(harness, [&](world::Position& body, world::Agent& agent, world::Player&) {
    reach.eye = body.position + agent.eyeOffset;
    reach.end = reach.eye + agent.forward * world::ActionSystem::kPlayerReach;
  });
  return reach;
}

void Key(GameHarness& harness, platform::MessageKind kind, int key) {
  WindowProcedure procedure(*harness.game);
  procedure.Handle(harness.window, platform::MakeKeyMessage(kind, key, false, false));
}

TEST(LargeModelWalk, TheOfferStandsWhileTheFaceIsInReachAndThePlayerBacksAway) {
  GameHarness harness(own_model::ReadBytes(fs::path(PROJECT_DATA_DIR) / "Config" / "Game" / "game.json"));
  FillSmallGameFolder(harness);
  ASSERT_EQ(own_model::ConvertLargeCubesAsPickaxe(harness.folder.path()), 0);
  ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
  ASSERT_NO_FATAL_FAILURE(StartNewWorld(harness));
  player_hands::OfferWatch hint;
  // What the screen says stops the player.
  const auto stoppedBy = std::make_shared<std::vector<std::string>>();
  EventBus::AddListener<const char*, std::vector<std::string>>(
      event_id::CallScript,
      [stoppedBy](const char* function, std::vector<std::string> arguments) {
        if (std::string(function) == "StoppedByOwnModel") {
          stoppedBy->push_back(arguments.empty() ? "" : arguments.front());
        }
      },
      EventBus::worldGeneration.load(), false);

  std::vector<math::BoundingBox> cubes;
  ForEachLaidNear(harness, kPickaxeSpotX, kPickaxeSpotZ, [&](auto& entity) {
    const world::Model& look = entity.template Get<world::Model>();
    if (const auto cmf = AssetManager::Instance()->GetModelById(look.modelAssetId, look.assetSource)) {
      cubes = MeshBoxes(*cmf, entity.template Get<world::Position>().GetWorldMatrix());
    }
  });
  ASSERT_EQ(cubes.size(), 8u);
  const auto terrain = harness.game->GetWorld()->GetSystem<world::TerrainSystem>("TerrainSystem");
  ASSERT_TRUE(terrain);

  // F: the new player walks from now on.
  Key(harness, platform::MessageKind::KeyDown, 'F');
  harness.Frame(1.0 / 60.0);
  Key(harness, platform::MessageKind::KeyUp, 'F');

  const float lowest = std::min_element(cubes.begin(), cubes.end(), [](const auto& a, const auto& b) {
                         return a.Min().y < b.Min().y;
                       })->Min().y;
  const float3 outwards[] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  int walks = 0;
  for (const math::BoundingBox& cube : cubes) {
    if (cube.Min().y > lowest + 0.1f) continue;  // the upper cubes stand on the lower ones
    for (const float3& out : outwards) {
      const float3 face = cube.center + float3{out.x * cube.extents.x, 0, out.z * cube.extents.z};
      const float3 start = face + out * 4.0f;
      // A face that another cube hides, or too near another to walk up to.
      const bool blocked = std::any_of(cubes.begin(), cubes.end(), [&](const math::BoundingBox& other) {
        return start.x > other.Min().x - 1 && start.x < other.Max().x + 1 && start.z > other.Min().z - 1 &&
               start.z < other.Max().z + 1;
      });
      if (blocked) continue;
      player_hands::PutEyeAt(harness, {start.x, terrain->GetHeight(start.x, start.z) + 1.8f, start.z});
      for (int frame = 0; frame < 60; ++frame) harness.Frame(1.0 / 60.0);
      // Where the ground falls away, the cube stands over the player's head
      // (it rests on the highest ground under it): walked under, not at.
      if (player_hands::Eye(harness).y < cube.Min().y) continue;
      std::ostringstream where;
      where << "walking at the face at (" << face.x << ", " << face.z << ")";
      SCOPED_TRACE(where.str());
      ++walks;
      // Looking at the face, a little down, as a walker does.
      const auto lookAtTheFace = [&] {
        player_hands::LookAt(harness, player_hands::Eye(harness) + float3{-out.x, -0.1f, -out.z});
      };
      const auto fromTheFace = [&] {
        const float3 eye = player_hands::Eye(harness);
        return (eye.x - face.x) * out.x + (eye.z - face.z) * out.z;
      };
      int reachedFrames = 0, offeredFrames = 0;
      const std::size_t saidBefore = stoppedBy->size();
      Key(harness, platform::MessageKind::KeyDown, 'W');
      for (int frame = 0; frame < 180; ++frame) {
        lookAtTheFace();
        // The frame decides its offer from where the player stands as it starts.
        const Reach reach = ReachOf(harness);
        harness.Frame(1.0 / 60.0);
        const bool outside = std::none_of(cubes.begin(), cubes.end(),
                                          [&](const auto& other) { return Inside(other, reach.eye); });
        if (!outside || !Meets(cube, reach.eye, reach.end)) continue;
        ++reachedFrames;
        if ((*hint.offered & world::PickUp) != 0) {
          ++offeredFrames;
        } else {
          ADD_FAILURE() << "the face is within reach " << fromTheFace() << " m from the eye, and nothing is offered";
        }
      }
      Key(harness, platform::MessageKind::KeyUp, 'W');
      for (int frame = 0; frame < 20; ++frame) harness.Frame(1.0 / 60.0);
      EXPECT_GT(reachedFrames, 0) << "the walk never brought the face within reach";
      EXPECT_EQ(offeredFrames, reachedFrames);

      const float nearest = fromTheFace();
      // Held up before the face (not walked on past it), the player is told why.
      if (nearest > 0) {
        EXPECT_GT(stoppedBy->size(), saidBefore) << "the screen does not say what stops the player";
      }
      Key(harness, platform::MessageKind::KeyDown, 'S');
      for (int frame = 0; frame < 60; ++frame) {
        lookAtTheFace();
        harness.Frame(1.0 / 60.0);
      }
      Key(harness, platform::MessageKind::KeyUp, 'S');
      EXPECT_GT(fromTheFace(), nearest + 1.0f) << "a second of S does not take the player back from the face";
    }
  }
  EXPECT_GE(walks, 2) << "no face of the model stands free to walk up to";
  for (const std::string& name : *stoppedBy) EXPECT_EQ(name, "\"pickaxe\"");
  harness.Stop();
}

}  // namespace
