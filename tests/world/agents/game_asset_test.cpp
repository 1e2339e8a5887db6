#include "world/agents/game_asset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/debug_output.h"
#include "tests/support/scratch_folder.h"
#include "tests/world/terrain/terrain_test_support.h"

namespace {

// The systems ask for their game assets every update: a missing one is
// named on the diagnostic output the first time only.
TEST(GameAssetTest, AMissingAssetIsSaidOnceHoweverOftenItIsAskedFor) {
  terrain_test::LoadGameAssets();
  test_support::ScratchFolder scratch;
  ASSERT_TRUE(platform::SetDebugLogFile(scratch.path / "log.txt"));
  for (int update = 0; update < 3; ++update) EXPECT_EQ(world::GameAssetId("no_such_body"), -1);
  EXPECT_GT(world::GameAssetId("Dirt"), 0);
  platform::CloseDebugLogFile();
  std::ostringstream logged;
  logged << std::ifstream(scratch.path / "log.txt").rdbuf();
  EXPECT_EQ(logged.str(),
            "The game asset \"no_such_body\" is missing from the game's assets; what needs it is left out\n");
}

}  // namespace
