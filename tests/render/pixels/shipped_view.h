#pragma once
// A world made from the shipped data folder as New World makes it, drawn on
// an OpenGL target of the test's own: the game folder prepared by
// scripts/game-folder.sh (optionally with a player's own model source put
// in it first), the game's assets loaded and their model sources converted
// as the game's start-up does, the world generated from the folder's
// template, saved and loaded again on the target's device. Its systems are
// ticked as the game's frame ticks them, and the render system draws a
// frame when asked, into the target.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/vector.h"
#include "tests/support/offscreen_gl.h"
#include "tests/support/scratch_folder.h"
#include "tests/world/systems/fake_player_input.h"
#include "world/agent_input.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace shipped_view {

class ShippedView {
 public:
  // `prepare` runs in the game folder made from data/ before the game
  // loads its assets (a player's own model put in place); nothing when empty.
  ShippedView(int width, int height, const std::function<void(const std::filesystem::path& game)>& prepare = {});
  ~ShippedView();
  ShippedView(const ShippedView&) = delete;
  ShippedView& operator=(const ShippedView&) = delete;

  World& Get() { return *world_; }
  RegionManager& Regions() { return *world_->GetRegionManager(); }
  test_support::OffscreenTarget& Screen() { return *screen_; }

  // `count` frames of `elapsed` seconds of the world systems, as the game's
  // frame runs them, without the drawing.
  void Tick(double elapsed, int count = 1);
  // Frames until the terrain round the player has its models and no pass
  // of the terrain's level of detail is under way, however long the
  // terrain's thread takes.
  void TicksUntilTheGroundIsMade();
  // One frame of the render system into the cleared target; its pixels,
  // RGBA, rows from the bottom.
  std::vector<std::uint8_t> Draw();

  // The player's entity, and the eye of it.
  std::uint32_t Player() const { return player_; }
  platform::math::float3 Eye();
  // The eyes turned along `direction` (unit).
  void Look(platform::math::float3 direction);
  // One press of the key or mouse button the shipped bindings give `action`:
  // down for a frame, then up for a frame.
  void Press(world::AgentInput action);
  // Picks up what lies nearest the player drawn as the game's model asset
  // named `asset`, as a press of pick-up takes what the hint offers (a thing
  // the player stands inside is offered from nowhere near, so it is not
  // looked for); its id, 0 when nothing was taken.
  std::uint32_t TakeNearest(const std::string& asset);
  int CameraMode();
  std::uint32_t Held();

  // Draws a frame with the entities' models left out and gives its pixels;
  // the models are put back after.
  std::vector<std::uint8_t> DrawWithout(const std::vector<std::uint32_t>& entities);

 private:
  test_support::SdlVideo video_;
  std::unique_ptr<test_support::OffscreenTarget> screen_;
  test_support::ScratchFolder scratch_;
  play_test::InstalledInput installed_;
  std::unique_ptr<World> world_;
  std::uint32_t player_ = 0;
};

// Empty when the display offers OpenGL; otherwise why not (for GTEST_SKIP).
std::string WhyNoOpenGL();

}  // namespace shipped_view
