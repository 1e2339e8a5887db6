// A held tool that breaks is said on the screen: a cube of one's own in
// place of the pickaxe, named after none of the game's materials, has no
// strength and breaks at its first blow; the HUD then names it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "gui/gui_element.h"
#include "gui/gui_system.h"
#include "gui/style.h"
#include "tests/app/game_harness.h"
#include "tests/app/own_model_sources.h"
#include "tests/app/player_hands.h"
#include "tests/app/small_new_world.h"
#include "tests/support/three_ds_cube.h"
#include "world/terrain/terrain_system.h"

namespace fs = std::filesystem;
using platform::math::float3;

namespace {

TEST(BrokenTool, AHeldToolThatBreaksIsSaidOnTheScreen) {
  // The shipped bindings: the right button picks up, the left one strikes.
  GameHarness harness(own_model::ReadBytes(fs::path(PROJECT_DATA_DIR) / "Config" / "Game" / "game.json"));
  FillSmallGameFolder(harness);
  const fs::path game = harness.folder.path();
  fs::create_directories(game / "outside");
  // 0.51 m, resting on its origin.
  test_support::WriteThreeDsCube(game / "outside" / "cube.3ds", 0, 0, 0.1f, 0.1f);
  fs::remove(game / "Assets" / "Models" / "pickaxe.zev");
  ASSERT_EQ(own_model::Zevconvert(game, "outside/cube.3ds Assets/Models/pickaxe.zev"), 0);
  ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
  ASSERT_NO_FATAL_FAILURE(StartNewWorld(harness));
  const auto message = [&] { return GUI::FindByID(harness.game->GetGuiSystem()->GetDocument(), "message"); };
  ASSERT_TRUE(message());
  EXPECT_NE(message()->ownStyle.Get(GUI::Property::Visibility), "visible") << "said before anything broke";

  std::uint32_t pickaxe = 0;
  float3 lying{0, 0, 0};
  ForEachLaidNear(harness, kPickaxeSpotX, kPickaxeSpotZ, [&](auto& entity) {
    pickaxe = entity.template Get<world::Position>().id;
    lying = entity.template Get<world::Position>().position;
  });
  ASSERT_NE(pickaxe, 0u);
  player_hands::LookAt(harness, lying + float3{0, 0.25f, 0});
  for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
  player_hands::Click(harness, platform::MessageKind::RButtonDown, platform::MessageKind::RButtonUp);
  ASSERT_EQ(player_hands::Held(harness), pickaxe);

  // A blow at the ground a step ahead, where the pickaxe lay.
  const auto terrain = harness.game->GetWorld()->GetSystem<world::TerrainSystem>("TerrainSystem");
  ASSERT_TRUE(terrain);
  player_hands::LookAt(harness, {lying.x, terrain->GetHeight(lying.x, lying.z), lying.z});
  for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
  player_hands::Click(harness, platform::MessageKind::LButtonDown, platform::MessageKind::LButtonUp);
  for (int frame = 0; frame < 3; ++frame) harness.Frame(1.0 / 60.0);
  ASSERT_EQ(player_hands::Held(harness), 0u) << "the pickaxe of no material did not break at its first blow";
  EXPECT_EQ(message()->text, "The pickaxe broke");
  EXPECT_EQ(message()->ownStyle.Get(GUI::Property::Visibility), "visible");
  // Under the hint and its progress bar, so that neither hides the other
  // when both are shown.
  const auto document = harness.game->GetGuiSystem()->GetDocument();
  for (const char* above : {"hint", "hint_progress"}) {
    const auto element = GUI::FindByID(document, above);
    ASSERT_TRUE(element) << above;
    EXPECT_GE(message()->borderBox.y, element->borderBox.y + element->borderBox.height) << "over the " << above;
  }
  harness.Stop();
}

}  // namespace
