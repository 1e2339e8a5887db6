// The loading screen while a new world is made: the progress its script is
// handed and the bar it draws, frame by frame, from New World to the HUD.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/json_parser.h"
#include "gui/gui_element.h"
#include "gui/gui_system.h"
#include "gui/script_host.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "tests/app/game_harness.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

// Wraps the script's LoadingProgress so every call is also kept, in order,
// in the script global "seenProgress" as "step=progress".
const char* const kRecordProgress = R"(
seenProgress = {}
local shown = LoadingProgress
LoadingProgress = function(step, progress)
  seenProgress[#seenProgress + 1] = tostring(step) .. "=" .. tostring(progress)
  shown(step, progress)
end
)";

std::vector<std::string> SeenProgress() {
  auto lock = ScriptHost::LockState();
  lua_State* state = ScriptHost::CurrentState();
  std::vector<std::string> seen;
  lua_getglobal(state, "seenProgress");
  for (lua_Integer i = 1; lua_geti(state, -1, i) == LUA_TSTRING; ++i) {
    seen.emplace_back(lua_tostring(state, -1));
    lua_pop(state, 1);
  }
  lua_settop(state, 0);
  return seen;
}

double ValueOf(const std::string& entry) { return std::stod(entry.substr(entry.find('=') + 1)); }

class LoadingScreen : public ::testing::Test {
 protected:
  LoadingScreen() : harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1})") {
    const fs::path data = PROJECT_DATA_DIR;
    fs::copy(data / "Lua", harness.folder.path() / "Lua", fs::copy_options::recursive);
    fs::copy(data / "Assets", harness.folder.path() / "Assets", fs::copy_options::recursive);
    fs::copy(data / "Config" / "World", harness.folder.path() / "Config" / "World", fs::copy_options::recursive);
    // The shipped systems on a smaller map: 4 x 4 regions save quickly.
    harness.folder.Write("Config/World/world.json",
                         R"({"width":256,"regionWidth":64,"loadRange":64,"preSimulation":false})");
    harness.createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device, const fs::path& folder) {
      return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), folder);
    };
    harness.StartAndInitialize(800, 600);
    harness.Frame(1.0 / 60.0);
    auto lock = ScriptHost::LockState();
    EXPECT_EQ(luaL_dostring(ScriptHost::CurrentState(), kRecordProgress), LUA_OK);
  }

  // The drawn width of the loading bar as a share of its track, or -1 when
  // the loading screen is not open.
  double BarShare() {
    GUI::GuiSystem& gui = *harness.game->GetGuiSystem();
    auto bar = GUI::FindByID(gui.GetDocument(), "bar");
    if (!bar) return -1;
    auto track = bar->GetParent();
    if (!track || track->contentBox.width <= 0) return -1;
    return static_cast<double>(bar->borderBox.width) / track->contentBox.width;
  }

  GameHarness harness;
};

TEST_F(LoadingScreen, TheBarRisesInStepsWhileANewWorldIsMadeAndIsDrawnWhileItIsSaved) {
  EventBus::Raise<std::string, std::string, JsonParser>(event_id::NewWorld, "Progress", "seven", JsonParser("{}"));
  std::vector<double> drawn;
  harness.FramesUntil([&] {
    const double share = BarShare();
    if (share >= 0 && (drawn.empty() || drawn.back() != share)) drawn.push_back(share);
    return harness.game->GetWorld() && harness.game->GetWorld()->IsRunning();
  });

  // What creation handed the script before its save: rising, in steps.
  const std::vector<std::string> seen = SeenProgress();
  const auto saving = std::find_if(seen.begin(), seen.end(),
                                   [](const std::string& entry) { return entry.rfind("Saving", 0) == 0; });
  ASSERT_NE(saving, seen.end());
  std::vector<double> creation;
  for (auto entry = seen.begin(); entry != saving; ++entry) creation.push_back(ValueOf(*entry));
  ASSERT_FALSE(creation.empty());
  EXPECT_TRUE(std::is_sorted(creation.begin(), creation.end())) << ::testing::PrintToString(seen);
  const std::set<double> between(std::upper_bound(creation.begin(), creation.end(), 0.0),
                                 std::lower_bound(creation.begin(), creation.end(), 0.75));
  EXPECT_GE(between.size(), 4u) << ::testing::PrintToString(seen);
  const auto savingEntities = std::find(saving, seen.end(), "Saving Entities=0.75");
  EXPECT_NE(savingEntities, seen.end());
  EXPECT_NE(std::find_if(savingEntities, seen.end(),
                         [](const std::string& entry) { return entry.rfind("Done=", 0) == 0 && ValueOf(entry) == 1; }),
            seen.end())
      << ::testing::PrintToString(seen);

  // The drawn bar never goes back. How many frames fit in the save depends on
  // the machine, so the saving steps are judged by their values: the k-th
  // frame of the save shows the creep after k frames of the harness's clock.
  EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end())) << ::testing::PrintToString(drawn);
  std::vector<double> savingSteps;
  for (auto entry = saving; entry != seen.end(); ++entry)
    if (entry->rfind("Saving=", 0) == 0) savingSteps.push_back(ValueOf(*entry));
  const double frameSeconds = std::llround(platform::Clock::kTicksPerSecond / 60.0) /
                              static_cast<double>(platform::Clock::kTicksPerSecond);
  for (std::size_t k = 1; k <= savingSteps.size(); ++k) {
    const double expected = 0.75 + 0.25 * (1.0 - std::exp(-static_cast<double>(k) * frameSeconds / 6.0));
    EXPECT_NEAR(savingSteps[k - 1], expected, 1e-6) << "saving frame " << k << ": "
                                                    << ::testing::PrintToString(savingSteps);
  }
}

}  // namespace
