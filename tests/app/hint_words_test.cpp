// The words the HUD's hint gives a drop: plain, or, over a construction that
// takes what is held (the fire pit a stick), that it is dropped in. An
// empty hint text still offers only picking up and striking.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "gui/gui_element.h"
#include "gui/gui_system.h"
#include "gui/style.h"
#include "tests/app/game_harness.h"

namespace fs = std::filesystem;

namespace {

TEST(HintWords, ADropIsOfferedByItsKeyAndSaysWhenTheTargetTakesIt) {
  // Q drops, the right button picks up, the left one strikes: the shipped
  // bindings of the three.
  GameHarness harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1,)"
                      R"("keyBindings":[{"action":256,"key":81}],)"
                      R"("mouseBindings":[{"action":128,"button":3},{"action":32768,"button":1}]})");
  const fs::path data = PROJECT_DATA_DIR;
  fs::copy(data / "Lua", harness.folder.path() / "Lua", fs::copy_options::recursive);
  fs::copy(data / "Assets", harness.folder.path() / "Assets", fs::copy_options::recursive);
  Game& game = harness.StartAndInitialize(800, 600);
  EventBus::Raise<std::string>(event_id::OpenMenu, "HUD");
  harness.Frame(1.0 / 60.0);
  const auto hint = [&] { return GUI::FindByID(game.GetGuiSystem()->GetDocument(), "hint"); };
  ASSERT_TRUE(hint());

  const struct {
    const char* offered;
    const char* shown;
  } offers[] = {
      {"256", "Q: drop"},
      // 0x100000 with the drop: what is aimed at takes what is held.
      {"1048832", "Q: drop it in"},
      {"33024", "Left button: strike    Q: drop"},
      {"1081600", "Left button: strike    Q: drop it in"},
      {"", "Right button: pick up    Left button: strike"},
  };
  for (const auto& offer : offers) {
    EventBus::Raise<std::string>(event_id::ShowHint, offer.offered);
    harness.Frame(1.0 / 60.0);
    EXPECT_EQ(hint()->text, offer.shown) << offer.offered;
    EXPECT_EQ(hint()->ownStyle.Get(GUI::Property::Visibility), "visible") << offer.offered;
  }
  // Taken by the target, but no drop offered: nothing to say.
  EventBus::Raise<std::string>(event_id::ShowHint, "1048576");
  harness.Frame(1.0 / 60.0);
  EXPECT_EQ(hint()->ownStyle.Get(GUI::Property::Visibility), "hidden");
}

}  // namespace
