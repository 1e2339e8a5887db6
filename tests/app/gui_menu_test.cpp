#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "app/game_config.h"
#include "app/window_procedure.h"
#include "core/event_bus.h"
#include "core/durable_file.h"
#include "core/event_ids.h"
#include "core/json_parser.h"
#include "gui/gui_system.h"
#include "gui/script_host.h"
#include "gui/style_values.h"
#include "gui/sprite_batch_canvas.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "platform/debug_output.h"
#include "platform/message.h"
#include "platform/virtual_keys.h"
#include "tests/app/game_harness.h"
#include "tests/app/tapped_canvas.h"
#include "tests/gui/live_script_functions.h"
#include "world/seed_from_text.h"
#include "world/component_view.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"
#include "world/world_loading.h"

namespace fs = std::filesystem;

namespace {

class MainMenu : public ::testing::Test {
 protected:
  MainMenu() : harness(R"({"luaDirectory":"Lua","timeScale":1,"maxElapsed":0.1,)"
                                R"("keyBindings":[{"action":1,"key":87},{"action":2,"key":83}]})") {
    const fs::path data = PROJECT_DATA_DIR;
    fs::copy(data / "Lua", harness.folder.path() / "Lua", fs::copy_options::recursive);
    fs::copy(data / "Assets", harness.folder.path() / "Assets", fs::copy_options::recursive);
    harness.folder.Write("Config/World/world.json", R"({"width":128,"regionWidth":64,"preSimulation":false})");
    harness.createAssetFactory = [](std::shared_ptr<platform::gfx::Device> device, const fs::path& folder) {
      return std::make_shared<platform::gfx::DeviceAssetFactory>(std::move(device), folder);
    };
    Start();
  }

  // Starts the game in the folder, at the main menu.
  void Start() {
    Game& game = harness.StartAndInitialize(800, 600);
    auto tap = std::make_unique<TappedCanvas>(
        std::make_unique<GUI::SpriteBatchCanvas>(game.GetDevice(), game.GetContext()));
    canvas = tap.get();
    game.GetGuiSystem()->SetDrawing(std::move(tap), std::make_shared<GUI::AssetManagerGuiAssets>());
    procedure = std::make_unique<WindowProcedure>(game);
    harness.Frame(1.0 / 60.0);
    harness.Frame(1.0 / 60.0);
  }

  // Ends the game and starts it again: a fresh script.
  void Restart() {
    procedure.reset();
    canvas = nullptr;
    harness.Stop();
    Start();
  }

  GUI::GuiSystem& Gui() { return *harness.game->GetGuiSystem(); }

  std::shared_ptr<GUI::GuiElement> Element(const std::string& id) {
    return GUI::FindByID(Gui().GetDocument(), id);
  }

  void Send(const platform::Message& message) { procedure->Handle(harness.window, message); }

  // quick: a slow machine, where the press and the release both arrive
  // before one frame.
  void ClickOn(const std::string& id, bool quick = false) {
    auto element = Element(id);
    ASSERT_TRUE(element) << id;
    const GUI::Rect& box = element->borderBox;
    const int x = box.x + box.width / 2, y = box.y + box.height / 2;
    Send(platform::MakeMouseMessage(platform::MessageKind::MouseMove, x, y));
    if (!quick) harness.Frame(1.0 / 60.0);
    Send(platform::MakeMouseMessage(platform::MessageKind::LButtonDown, x, y));
    if (!quick) harness.Frame(1.0 / 60.0);
    Send(platform::MakeMouseMessage(platform::MessageKind::LButtonUp, x, y));
    harness.Frame(1.0 / 60.0);
    harness.Frame(1.0 / 60.0);
  }

  GameHarness harness;
  TappedCanvas* canvas = nullptr;
  std::unique_ptr<WindowProcedure> procedure;
};

TEST_F(MainMenu, IsDrawnAtStartWithTheNewWorldBackground) {
  auto newWorld = Element("new_world");
  ASSERT_TRUE(newWorld);
  const GUI::Color background = GUI::ParseColor(newWorld->computedStyle.Get(GUI::Property::BackgroundColor));
  ASSERT_GT(background[3], 0.0f);
  const GUI::Rect& box = newWorld->paddingBox;
  ASSERT_GT(box.width, 0);
  const bool drawn = std::any_of(canvas->sprites.begin(), canvas->sprites.end(), [&](const auto& sprite) {
    return sprite.color == background && sprite.destination.left == box.x && sprite.destination.top == box.y &&
           sprite.destination.right == box.x + box.width;
  });
  EXPECT_TRUE(drawn);
  EXPECT_GT(canvas->strings, 0);
}

// The dark panel beside the buttons is drawn only while it holds
// something: empty at start, it shows once Controls fills it.
TEST_F(MainMenu, ThePanelIsDrawnOnlyWhileItHoldsSomething) {
  const auto panelDrawn = [&] {
    const auto panel = Element("panel");
    if (!panel || panel->paddingBox.width <= 0) {
      ADD_FAILURE() << "the main menu has no panel laid out";
      return false;
    }
    const GUI::Rect& box = panel->paddingBox;
    return std::any_of(canvas->sprites.begin(), canvas->sprites.end(), [&](const auto& sprite) {
      return sprite.destination.left == box.x && sprite.destination.top == box.y &&
             sprite.destination.right == box.x + box.width && sprite.destination.bottom == box.y + box.height;
    });
  };
  ASSERT_TRUE(Element("panel")->children.empty()) << "the shipped game starts without problems to list";
  EXPECT_FALSE(panelDrawn());
  ClickOn("controls");
  ASSERT_FALSE(Element("panel")->children.empty());
  EXPECT_TRUE(panelDrawn());
}

TEST_F(MainMenu, NewWorldCreatesASaveAndOpensLoadingThenTheHud) {
  RaisedEvents().clear();
  ClickOn("new_world");
  const fs::path saves = harness.folder.path() / "Saves";
  harness.FramesUntil([&] {
    return harness.game->GetWorld() && harness.game->GetWorld()->IsRunning();
  });
  harness.Frame(1.0 / 60.0);
  EXPECT_TRUE(fs::is_directory(saves / "World 1"));
  const auto& events = RaisedEvents();
  const auto loading = std::find(events.begin(), events.end(), "16 loading");
  ASSERT_NE(loading, events.end());
  EXPECT_NE(std::find(loading, events.end(), "16 HUD"), events.end());
  EXPECT_TRUE(Element("energy"));
}

// Close World: while the world is saved the main menu stands, Continue
// shown unavailable and the status line saying why; a click on it then is
// taken once the world is saved, and the world opens again.
TEST_F(MainMenu, ContinueClickedWhileTheClosedWorldIsSavedOpensItOnceSaved) {
  ClickOn("new_world");
  harness.FramesUntil([&] { return harness.game->GetWorld() && harness.game->GetWorld()->IsRunning(); });
  Send(platform::MakeKeyMessage(platform::MessageKind::KeyDown, 27, false, false));
  harness.Frame(1.0 / 60.0);
  Send(platform::MakeKeyMessage(platform::MessageKind::KeyUp, 27, false, false));
  harness.Frame(1.0 / 60.0);
  ASSERT_TRUE(Element("close_world"));
  ClickOn("close_world", true);
  ASSERT_TRUE(Element("continue")) << "the saving world hides the main menu";
  const bool stillSaving = harness.game->IsSavingWorld();
  if (stillSaving) {
    const GUI::Color unavailable = GUI::ParseColor(Element("continue")->computedStyle.Get(GUI::Property::FontColor));
    const GUI::Color available = GUI::ParseColor(Element("controls")->computedStyle.Get(GUI::Property::FontColor));
    EXPECT_NE(unavailable, available) << "Continue looks as available as Controls";
    EXPECT_EQ(Element("status")->text.rfind("Saving the world", 0), 0u) << Element("status")->text;
  }
  ClickOn("continue", true);
  if (stillSaving && harness.game->IsSavingWorld()) {
    EXPECT_NE(Element("status")->text.find("Continue once it is saved"), std::string::npos)
        << Element("status")->text;
  }
  harness.FramesUntil([&] { return !harness.game->IsSavingWorld(); });
  harness.Frame(1.0 / 60.0);
  harness.Frame(1.0 / 60.0);
  ASSERT_NE(harness.game->GetWorld(), nullptr) << "the click on Continue was lost";
  EXPECT_EQ(harness.game->GetWorld()->GetName(), "World 1");
  harness.FramesUntil([&] { return harness.game->GetWorld()->IsRunning(); });
}

TEST_F(MainMenu, RebindingInControlsLandsInGameJson) {
  ClickOn("controls");
  // Moving forward (action 1) is bound to W in the shipped configuration.
  ASSERT_TRUE(Element("binding:1"));
  ClickOn("binding:1");
  EXPECT_NE(Element("binding:1")->text.find("press a key"), std::string::npos);
  Send(platform::MakeKeyMessage(platform::MessageKind::KeyDown, 'U', false, false));
  harness.Frame(1.0 / 60.0);
  Send(platform::MakeKeyMessage(platform::MessageKind::KeyUp, 'U', false, false));
  harness.Frame(1.0 / 60.0);
  harness.Frame(1.0 / 60.0);
  EXPECT_EQ(harness.game->GetKeyBindings()[1], 'U');
  harness.Stop();
  const std::string saved = harness.ReadGameJson();
  EXPECT_NE(saved.find(R"({"action":1,"key":85})"), std::string::npos) << saved;
}

TEST_F(MainMenu, ClicksAndKeyTapsShorterThanAFrameAreNotLost) {
  ClickOn("controls", true);
  ASSERT_TRUE(Element("binding:1"));
  ClickOn("binding:1", true);
  EXPECT_NE(Element("binding:1")->text.find("press a key"), std::string::npos);
  Send(platform::MakeKeyMessage(platform::MessageKind::KeyDown, 'U', false, false));
  Send(platform::MakeKeyMessage(platform::MessageKind::KeyUp, 'U', false, false));
  harness.Frame(1.0 / 60.0);
  harness.Frame(1.0 / 60.0);
  EXPECT_EQ(harness.game->GetKeyBindings()[1], 'U');
}

}  // namespace

namespace {

int RegistryFunctions() {
  auto lock = ScriptHost::LockState();
  return LiveScriptFunctions(ScriptHost::CurrentState());
}

TEST_F(MainMenu, OpeningItAThousandTimesKeepsElementsAndReferencesFlat) {
  std::weak_ptr<GUI::GuiElement> first = Gui().GetDocument();
  EventBus::Raise<std::string>(event_id::OpenMenu, "main");
  harness.Frame(1.0 / 60.0);
  const int before = RegistryFunctions();
  for (int i = 0; i < 1000; ++i) EventBus::Raise<std::string>(event_id::OpenMenu, "main");
  harness.Frame(1.0 / 60.0);
  EXPECT_EQ(RegistryFunctions(), before);
  EXPECT_TRUE(first.expired());
  EXPECT_TRUE(Element("new_world"));
}

}  // namespace

namespace {

TEST_F(MainMenu, AnImageThatCannotLoadIsLoggedOnceAndTheFrameGoesOn) {
  platform::SetDebugLogFile(harness.folder.path() / "debug.log");
  {
    auto lock = ScriptHost::LockState();
    lua_State* state = ScriptHost::CurrentState();
    ASSERT_EQ(luaL_dostring(state, R"(
      Gui.GetDocument():GetElementByID("new_world"):SetStyle({ background = "no_such_image" }))"),
              LUA_OK)
        << lua_tostring(state, -1);
  }
  for (int i = 0; i < 3; ++i) harness.Frame(1.0 / 60.0);
  platform::CloseDebugLogFile();
  const std::string log = harness.folder.Read("debug.log");
  const std::string line = "GUI: \"no_such_image\" could not be loaded";
  const auto first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
  // The rest of the menu is still drawn.
  EXPECT_GT(canvas->strings, 0);
}

}  // namespace

namespace {

TEST_F(MainMenu, MeasuredTextCountsTrailingSpacesInTheDrawnFont) {
  auto lock = ScriptHost::LockState();
  lua_State* state = ScriptHost::CurrentState();
  EXPECT_EQ(luaL_dostring(state, R"(
    local e = Gui.GetDocument():GetElementByID("new_world")
    local plain, spaced = e:MeasureText("ab"), e:MeasureText("ab  ")
    assert(plain.X > 0 and plain.Y > 0, "nothing measured")
    assert(spaced.X > plain.X, "trailing spaces ignored")
    local r = e:GetInnerRect()
    assert(r.Width == 300 and r.Height == 44, r.Width .. "x" .. r.Height))"),
            LUA_OK)
      << lua_tostring(state, -1);
}

}  // namespace

namespace {

// The player system hands the script the energy as a share of the maximum;
// a new player holds a billion times the maximum.
TEST_F(MainMenu, TheHudShowsEnergyAsAShareOfTheMaximumAndFullAboveIt) {
  EventBus::Raise<std::string>(event_id::OpenMenu, "HUD");
  harness.Frame(1.0 / 60.0);
  const struct {
    const char* sent;
    const char* shown;
  } cases[] = {{"1000000000.000000", "Energy 100%"}, {"1.000000", "Energy 100%"}, {"0.256000", "Energy 25%"},
               {"0.000000", "Energy 0%"},           {"-3.000000", "Energy 0%"}};
  for (const auto& energy : cases) {
    EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "UpdateEnergy",
                                                           std::vector<std::string>{energy.sent});
    harness.Frame(1.0 / 60.0);
    ASSERT_TRUE(Element("energy"));
    EXPECT_EQ(Element("energy")->text, energy.shown) << energy.sent;
  }
}

// A small cross marks the middle of the view, where the reach points; the
// window's size changes, the cross stays in the middle.
TEST_F(MainMenu, TheHudMarksTheMiddleOfTheView) {
  EventBus::Raise<std::string>(event_id::OpenMenu, "HUD");
  for (const auto& [width, height] : {std::pair{800, 600}, {1920, 1080}, {1023, 767}}) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    harness.window.SetClientSize(width, height);
    harness.game->OnWindowSizeChanged(harness.window, width, height);
    harness.Frame(1.0 / 60.0);
    harness.Frame(1.0 / 60.0);
    for (const char* part : {"centre_mark_across", "centre_mark_down"}) {
      const auto mark = Element(part);
      ASSERT_TRUE(mark) << part;
      const GUI::Rect& box = mark->borderBox;
      EXPECT_GT(box.width, 0) << part;
      EXPECT_GT(box.height, 0) << part;
      EXPECT_LE(box.width, 16) << part;
      EXPECT_LE(box.height, 16) << part;
      EXPECT_LE(std::abs(2 * box.x + box.width - width), 2) << part;
      EXPECT_LE(std::abs(2 * box.y + box.height - height), 2) << part;
    }
  }
}

// After a pause the HUD is a new document: what it showed comes back
// although the energy has not changed since.
TEST_F(MainMenu, TheEnergyAndInventoryStayAfterAPause) {
  EventBus::Raise<std::string>(event_id::OpenMenu, "HUD");
  harness.Frame(1.0 / 60.0);
  EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "UpdateEnergy",
                                                         std::vector<std::string>{"0.500000"});
  EventBus::Raise<const char*, JsonParser>(event_id::CallScript, "UpdateInventory",
                                           JsonParser(R"({"Items":[],"SelectedIndex":0})"));
  harness.Frame(1.0 / 60.0);
  EventBus::Raise<std::string>(event_id::OpenMenu, "game_paused");
  harness.Frame(1.0 / 60.0);
  EventBus::Raise<std::string>(event_id::OpenMenu, "HUD");
  harness.Frame(1.0 / 60.0);
  ASSERT_TRUE(Element("energy"));
  EXPECT_EQ(Element("energy")->text, "Energy 50%");
  EXPECT_EQ(Element("inventory")->text, "Inventory empty");
}

// The inventory's JSON form: "Items" of {"Quantity", "Type", "TypeEntity"}
// and the selected entry's index from 0.
TEST_F(MainMenu, TheInventoryBarShowsEachEntryWithItsQuantityAndTheSelection) {
  EventBus::Raise<std::string>(event_id::OpenMenu, "HUD");
  harness.Frame(1.0 / 60.0);
  const struct {
    const char* sent;
    const char* shown;
  } cases[] = {
      {R"({"Items":[{"Quantity":2,"Type":0,"TypeEntity":900001},{"Quantity":1,"Type":3,"TypeEntity":900002}],)"
       R"("SelectedIndex":1})",
       "Item 900001 x2   [Item 900002 x1]"},
      {R"({"Items":[{"Quantity":5,"Type":0,"TypeEntity":900001}],"SelectedIndex":0})", "[Item 900001 x5]"},
      {R"({"Items":[],"SelectedIndex":0})", "Inventory empty"},
  };
  for (const auto& c : cases) {
    EventBus::Raise<const char*, JsonParser>(event_id::CallScript, "UpdateInventory", JsonParser(c.sent));
    harness.Frame(1.0 / 60.0);
    ASSERT_TRUE(Element("inventory"));
    EXPECT_EQ(Element("inventory")->text, c.shown) << c.sent;
  }
}

TEST_F(MainMenu, TheHintSaysWhatTheBoundInputsDo) {
  harness.game->GetMouseBindings() = {{128, 3}, {32768, 1}};
  EventBus::Raise<std::string>(event_id::OpenMenu, "HUD");
  harness.Frame(1.0 / 60.0);
  EventBus::Raise<std::string>(event_id::ShowHint, "");
  harness.Frame(1.0 / 60.0);
  ASSERT_TRUE(Element("hint"));
  EXPECT_EQ(Element("hint")->text, "Right button: pick up    Left button: strike");
  // The game names the actions on offer by their bits: only those are worded.
  const struct {
    const char* offered;
    const char* shown;
  } offers[] = {{"128", "Right button: pick up"}, {"32768", "Left button: strike"}, {"32896", "Right button: pick up    Left button: strike"}};
  for (const auto& offer : offers) {
    EventBus::Raise<std::string>(event_id::ShowHint, offer.offered);
    harness.Frame(1.0 / 60.0);
    EXPECT_EQ(Element("hint")->text, offer.shown) << offer.offered;
    EXPECT_EQ(Element("hint")->ownStyle.Get(GUI::Property::Visibility), "visible") << offer.offered;
  }
  harness.game->GetMouseBindings().clear();
  harness.game->GetKeyBindings()[128] = 69;
  EventBus::Raise<std::string>(event_id::ShowHint, "");
  harness.Frame(1.0 / 60.0);
  EXPECT_EQ(Element("hint")->text, "E: pick up");
  // A strike no input makes is no offer: the hint hides.
  EventBus::Raise<std::string>(event_id::ShowHint, "32768");
  harness.Frame(1.0 / 60.0);
  EXPECT_EQ(Element("hint")->ownStyle.Get(GUI::Property::Visibility), "hidden");
}

TEST_F(MainMenu, ControlsListEveryBindingMouseButtonsIncluded) {
  // Jump and Ascend share the space bar.
  harness.game->GetKeyBindings() = {{1, 87}, {64, 32}, {16384, 32}};
  harness.game->GetMouseBindings() = {{128, 3}, {32768, 1}};
  ClickOn("controls");
  std::vector<std::string> rows;
  for (const auto& row : Element("panel")->children) rows.push_back(row->text);
  // In the README's words, not the actions' names in code.
  EXPECT_EQ(rows, (std::vector<std::string>{"Move forward: W", "Jump when walking: Space", "Rise when flying: Space",
                                            "Pick up: Right button", "Strike with what is held: Left button"}));
}

}  // namespace

namespace {

class MenuLists : public MainMenu {
 protected:
  void Press(int key) {
    Send(platform::MakeKeyMessage(platform::MessageKind::KeyDown, key, false, false));
    harness.Frame(1.0 / 60.0);
    Send(platform::MakeKeyMessage(platform::MessageKind::KeyUp, key, false, false));
    harness.Frame(1.0 / 60.0);
    harness.Frame(1.0 / 60.0);
  }

  void Wheel(int delta) {
    const GUI::Rect& box = Element("panel")->borderBox;
    const int x = box.x + box.width / 2, y = box.y + box.height / 2;
    Send(platform::MakeMouseMessage(platform::MessageKind::MouseMove, x, y));
    harness.Frame(1.0 / 60.0);
    Send(platform::MakeWheelMessage(delta, x, y));
    harness.Frame(1.0 / 60.0);
    harness.Frame(1.0 / 60.0);
  }

  // The worlds the panel shows now, each of whose rows lies inside the
  // 800x600 window.
  std::vector<std::string> ShownWorlds() {
    std::vector<std::string> names;
    const auto panel = Element("panel");
    if (!panel) return names;
    for (const auto& row : panel->children) {
      EXPECT_GE(row->borderBox.y, 0) << row->text;
      EXPECT_LE(row->borderBox.y + row->borderBox.height, 600) << row->text;
      if (row->id.rfind("world:", 0) == 0) names.push_back(row->text);
    }
    return names;
  }

  std::string StatusLine() { return Element("status")->text; }

  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (const auto& row : Element("panel")->children) rows.push_back(row->text);
    return rows;
  }
};

TEST_F(MenuLists, LoadWorldReachesEveryWorldInTheOrderOfTheirNumbers) {
  std::vector<std::string> expected;
  for (int n = 1; n <= 22; ++n) expected.push_back("World " + std::to_string(n));
  // Made newest first, so neither the folders' order nor their times give the order shown.
  for (auto name = expected.rbegin(); name != expected.rend(); ++name) {
    fs::create_directories(harness.folder.path() / "Saves" / *name);
  }
  ClickOn("load_world");
  std::vector<std::string> seen = ShownWorlds();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "World 1");
  const std::size_t page = seen.size();
  // Page Down turns page after page, the last one ending at the last world.
  for (int turn = 0; turn < 10 && seen.size() < expected.size(); ++turn) {
    Press(platform::vk::PageDown);
    for (const std::string& name : ShownWorlds()) {
      if (std::find(seen.begin(), seen.end(), name) == seen.end()) seen.push_back(name);
    }
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(ShownWorlds().back(), "World 22");

  Press(platform::vk::Home);
  EXPECT_EQ(ShownWorlds().front(), "World 1");
  Press(platform::vk::Down);
  EXPECT_EQ(ShownWorlds().front(), "World 2");
  Press(platform::vk::Up);
  EXPECT_EQ(ShownWorlds().front(), "World 1");
  // A notch towards the player goes down the list, one away goes back.
  Wheel(-120);
  EXPECT_EQ(ShownWorlds().front(), "World 4");
  Wheel(120);
  EXPECT_EQ(ShownWorlds().front(), "World 1");
  Press(platform::vk::End);
  EXPECT_EQ(ShownWorlds().back(), "World 22");
  EXPECT_EQ(ShownWorlds().size(), page);
  // The place that says where the list stands turns the page too, from the
  // last back to the first.
  ASSERT_TRUE(Element("panel_more"));
  EXPECT_EQ(Element("panel_more")->text, std::to_string(23 - page) + "-22 of 22: Page Up, Home");
  ClickOn("panel_more");
  EXPECT_EQ(ShownWorlds().front(), "World 1");
}

TEST_F(MenuLists, WorldsWithAndWithoutNumbersSortAsAPlayerCounts) {
  for (const char* name : {"world 10", "Valley", "World 2", "World 02b", "World 1", "alps"}) {
    fs::create_directories(harness.folder.path() / "Saves" / name);
  }
  ClickOn("load_world");
  EXPECT_EQ(ShownWorlds(), (std::vector<std::string>{"alps", "Valley", "World 1", "World 2", "World 02b", "world 10"}));
  EXPECT_FALSE(Element("panel_more"));
}

TEST_F(MenuLists, EscapeCancelsARebinding) {
  ClickOn("controls");
  ClickOn("binding:1");
  Press(platform::vk::Escape);
  EXPECT_EQ(harness.game->GetKeyBindings()[1], 'W');
  EXPECT_EQ(Element("binding:1")->text, "Move forward: W");
  EXPECT_EQ(StatusLine(), "Not changed: Move forward keeps W");
  // Nothing waits for a key any more.
  Press('U');
  EXPECT_EQ(harness.game->GetKeyBindings()[1], 'W');
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Move forward: W", "Move back: S"}));
}

TEST_F(MenuLists, AKeyAnotherActionHasIsNamedAndSwapped) {
  const struct {
    std::map<int, int> before;
    int pressed;
    std::map<int, int> after;
    std::vector<std::string> rows;
    const char* status;
  } cases[] = {
      {{{1, 'W'}, {2, 'S'}}, 'S', {{1, 'S'}, {2, 'W'}}, {"Move forward: S", "Move back: W"},
       "S was Move back's key; Move back now takes W"},
      // Jump and Rise share the space bar as shipped: both take the old key.
      {{{1, 'W'}, {64, ' '}, {16384, ' '}},
       ' ',
       {{1, ' '}, {64, 'W'}, {16384, 'W'}},
       {"Move forward: Space", "Jump when walking: W", "Rise when flying: W"},
       "Space was the key of Jump when walking and Rise when flying; Jump when walking and Rise when flying now "
       "take W"},
      {{{1, 'W'}, {2, 'S'}}, 'U', {{1, 'U'}, {2, 'S'}}, {"Move forward: U", "Move back: S"},
       "Click a binding to change it"},
      {{{1, 'W'}, {2, 'S'}}, 'W', {{1, 'W'}, {2, 'S'}}, {"Move forward: W", "Move back: S"},
       "Not changed: Move forward keeps W"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    harness.game->GetKeyBindings() = c.before;
    ClickOn("controls");
    ClickOn("binding:1");
    Press(c.pressed);
    EXPECT_EQ(harness.game->GetKeyBindings(), c.after);
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(StatusLine(), c.status);
  }
}

// The shipped bindings in the 800x600 window, more than one page: Space is
// named for both its actions together, on the first page, and each of them
// is still a row of its own to rebind.
// C and V both turn the view between the eyes and behind: one row says so
// and names each key once; a new key takes the place of the first.
TEST_F(MenuLists, KeysThatDoTheSameStandInOneRowEachNamedOnce) {
  harness.game->GetKeyBindings() = {{1, 'W'}, {512, 'C'}, {1024, 'V'}, {2048, 'F'}};
  ClickOn("controls");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Move forward: W", "First- or third-person view: C or V",
                                              "Walk or fly: F"}));
  ClickOn("binding:512");
  EXPECT_EQ(Rows().at(1), "First- or third-person view: press a key");
  Press('K');
  EXPECT_EQ(Rows().at(1), "First- or third-person view: K or V");
  EXPECT_EQ(harness.game->GetKeyBindings().at(512), 'K');
  EXPECT_EQ(harness.game->GetKeyBindings().at(1024), 'V');
}

TEST_F(MenuLists, BothActionsOfTheSpaceBarStandTogetherOnTheFirstPage) {
  std::ifstream file(fs::path(PROJECT_DATA_DIR) / "Config" / "Game" / "game.json");
  const JsonParser shipped(file);
  std::map<int, int> keys;
  for (const JsonParser& binding : shipped.Get("keyBindings").GetArray()) {
    keys[binding.Get<int>("action")] = binding.Get<int>("key");
  }
  ASSERT_EQ(keys.at(64), ' ');
  ASSERT_EQ(keys.at(16384), ' ');
  harness.game->GetKeyBindings() = keys;
  ClickOn("controls");
  ASSERT_TRUE(Element("panel_more")) << "the list fits one page";
  const std::vector<std::string> rows = Rows();
  const auto jump = std::find(rows.begin(), rows.end(), "Jump when walking: Space");
  ASSERT_NE(jump, rows.end()) << ::testing::PrintToString(rows);
  ASSERT_NE(jump + 1, rows.end()) << ::testing::PrintToString(rows);
  EXPECT_EQ(*(jump + 1), "Rise when flying: Space") << ::testing::PrintToString(rows);
  EXPECT_TRUE(Element("binding:64"));
  EXPECT_TRUE(Element("binding:16384"));
}

}  // namespace

namespace {

// The seed texts the menu hands the game for New World; the game's own
// handler is left out, so no world is made.
class NewWorldSeeds : public MainMenu {
 protected:
  std::vector<std::string> SeedTextsOfClicks(int clicks) {
    {
      auto lock = ScriptHost::LockState();
      lua_State* state = ScriptHost::CurrentState();
      EXPECT_EQ(luaL_dostring(state, R"(
        seedTexts = {}
        Global.Invoke = function(event, name, seedText)
          if event == 8 then seedTexts[#seedTexts + 1] = seedText end
        end)"),
                LUA_OK)
          << lua_tostring(state, -1);
    }
    for (int i = 0; i < clicks; ++i) ClickOn("new_world", true);
    std::vector<std::string> texts;
    auto lock = ScriptHost::LockState();
    lua_State* state = ScriptHost::CurrentState();
    lua_getglobal(state, "seedTexts");
    for (lua_Integer i = 1; lua_rawgeti(state, -1, i) == LUA_TSTRING; ++i) {
      std::size_t length = 0;
      const char* text = lua_tolstring(state, -1, &length);
      texts.emplace_back(text, length);
      lua_pop(state, 1);
    }
    lua_pop(state, 2);
    return texts;
  }
};

TEST_F(NewWorldSeeds, TwoHundredNewWorldsInARowGetAtLeast198Seeds) {
  const std::vector<std::string> texts = SeedTextsOfClicks(200);
  ASSERT_EQ(texts.size(), 200u);
  std::set<std::int32_t> seeds;
  for (const std::string& text : texts) seeds.insert(SeedFromString(text));
  EXPECT_GE(seeds.size(), 198u);
}

TEST_F(NewWorldSeeds, TwoStartsInTheSameSecondMakeOtherSeeds) {
  // The menu script runs with a clock that stands still.
  const fs::path lua = harness.folder.path() / "Lua";
  fs::rename(lua / "main.lua", lua / "menu.lua");
  harness.folder.Write("Lua/main.lua", "os.time = function() return 1700000000 end\n"
                                       "dofile([[" + (lua / "menu.lua").string() + "]])\n");
  Restart();
  const std::vector<std::string> first = SeedTextsOfClicks(3);
  Restart();
  const std::vector<std::string> second = SeedTextsOfClicks(3);
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 3u);
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_NE(SeedFromString(first[i]), SeedFromString(second[i])) << i;
}

}  // namespace

namespace {

bool WorldRunning(GameHarness& harness) { return harness.game->GetWorld() && harness.game->GetWorld()->IsRunning(); }

// Escape, then Close World on the pause menu, as a player closes it.
void CloseWorld() {
  EventBus::Raise<>(event_id::Pause);
  EventBus::Raise<>(event_id::CloseWorld);
}

// Back on the main menu, laid out, nothing being made or saved.
bool AtMainMenu(GameHarness& harness) {
  if (harness.game->IsGeneratingWorld() || harness.game->IsSavingWorld() || harness.game->GetWorld()) return false;
  const auto button = GUI::FindByID(harness.game->GetGuiSystem()->GetDocument(), "continue");
  return button && button->borderBox.width > 0;
}

int PlayersOf(World& world) {
  RegionManager& regions = *world.GetRegionManager();
  const uint64_t mask = regions.typeTable.Bit<world::Position>() | regions.typeTable.Bit<world::Player>();
  ComponentView<world::Position, world::Player> players(mask, regions.GetAllRegions());
  regions.CollectView(players, 0, false);
  int count = 0;
  for (const auto& player : players) count += player.Get<world::Player>().id != 0;
  return count;
}

// A crash or a lost file left the world's entity table placing the player
// in a region whose store of movements is gone: the world opens, the HUD
// says which region lost what, a new player starts, and the main menu
// keeps the line once the world is closed.
TEST_F(MainMenu, AWorldWhoseTableNamesAMissingStoreOpensAndSaysWhichRegionLostWhat) {
  // The shipped systems, the player's among them.
  fs::copy(fs::path(PROJECT_DATA_DIR) / "Config" / "World" / "System", harness.folder.path() / "Config/World/System",
           fs::copy_options::recursive);
  ClickOn("new_world");
  harness.FramesUntil([&] { return WorldRunning(harness); });
  CloseWorld();
  harness.FramesUntil([&] { return AtMainMenu(harness); });
  // The player starts in region 0,0.
  const fs::path store = harness.folder.path() / "Saves" / "World 1" / "Component" / "0,0" / "2.index";
  ASSERT_TRUE(fs::exists(store));
  fs::remove(store);

  ClickOn("continue");
  harness.FramesUntil([&] { return WorldRunning(harness); });
  harness.Frame(1.0 / 60.0);
  const auto notice = Element("world_problem");
  ASSERT_TRUE(notice);
  const std::string said = notice->text;
  EXPECT_EQ(notice->ownStyle.Get(GUI::Property::Visibility), "visible");
  EXPECT_EQ(said.rfind("\"World 1\" opened, but region 0,0 lost the player", 0), 0u) << said;
  EXPECT_NE(said.find("(2.index is missing)"), std::string::npos) << said;
  EXPECT_NE(said.find("a new player starts at the spawn point"), std::string::npos) << said;
  EXPECT_EQ(PlayersOf(*harness.game->GetWorld()), 1);

  CloseWorld();
  harness.FramesUntil([&] { return AtMainMenu(harness); });
  ASSERT_TRUE(Element("world_problem"));
  EXPECT_EQ(Element("world_problem")->text, said);

  // Saved with its new player, the world opens without a word the next time.
  ClickOn("continue");
  harness.FramesUntil([&] { return WorldRunning(harness); });
  harness.Frame(1.0 / 60.0);
  ASSERT_TRUE(Element("world_problem"));
  EXPECT_EQ(Element("world_problem")->text, "");
  EXPECT_EQ(PlayersOf(*harness.game->GetWorld()), 1);
}

// The player's region's positions written over with random bytes of the
// file's own size, as a failing disk or another program leaves them: the
// world opens saying which region lost what and why, a new player starts,
// and the game plays on (it crashed on the frames after the opening); its
// save then opens without a word.
TEST_F(MainMenu, AWorldWhosePlayersRegionStoreIsJunkOpensSayingWhatItLostAndPlaysOn) {
  fs::copy(fs::path(PROJECT_DATA_DIR) / "Config" / "World" / "System", harness.folder.path() / "Config/World/System",
           fs::copy_options::recursive);
  ClickOn("new_world");
  harness.FramesUntil([&] { return WorldRunning(harness); });
  for (int frame = 0; frame < 30; ++frame) harness.Frame(1.0 / 60.0);
  CloseWorld();
  harness.FramesUntil([&] { return AtMainMenu(harness); });
  const fs::path store = harness.folder.path() / "Saves" / "World 1" / "Component" / "0,0" / "1.dat";
  ASSERT_TRUE(fs::exists(store));
  std::string junk(fs::file_size(store), '\0');
  std::mt19937 random(167);
  for (char& byte : junk) byte = static_cast<char>(random());
  harness.folder.Write("Saves/World 1/Component/0,0/1.dat", junk);

  ClickOn("continue");
  harness.FramesUntil([&] { return WorldRunning(harness); });
  for (int frame = 0; frame < 60; ++frame) harness.Frame(1.0 / 60.0);
  ASSERT_TRUE(harness.game->GetWorld());
  const auto notice = Element("world_problem");
  ASSERT_TRUE(notice);
  const std::string said = notice->text;
  EXPECT_EQ(said.rfind("\"World 1\" opened, but region 0,0 lost ", 0), 0u) << said;
  EXPECT_NE(said.find("(1.dat holds "), std::string::npos) << said;
  EXPECT_NE(said.find("a new player starts at the spawn point"), std::string::npos) << said;
  EXPECT_EQ(PlayersOf(*harness.game->GetWorld()), 1);

  CloseWorld();
  harness.FramesUntil([&] { return AtMainMenu(harness); });
  ClickOn("continue");
  harness.FramesUntil([&] { return WorldRunning(harness); });
  harness.Frame(1.0 / 60.0);
  ASSERT_TRUE(Element("world_problem"));
  EXPECT_EQ(Element("world_problem")->text, "");
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> FilesUnder(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (!item.is_regular_file()) continue;
    std::ifstream in(item.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[item.path().lexically_relative(folder).string()] = bytes.str();
  }
  return files;
}

// A world whose configuration is no JSON at all is refused, the main menu
// saying so with the file and the line, and its folder is left as it was.
TEST_F(MainMenu, AWorldWhoseConfigurationIsNotJsonIsRefusedSayingSo) {
  ClickOn("new_world");
  harness.FramesUntil([&] { return WorldRunning(harness); });
  CloseWorld();
  harness.FramesUntil([&] { return AtMainMenu(harness); });
  harness.folder.Write("Saves/World 1/Config/world.json", "\x93\x11 not a configuration\n");
  const fs::path saved = harness.folder.path() / "Saves" / "World 1";
  const auto before = FilesUnder(saved);

  ClickOn("continue");
  harness.FramesUntil([&] { return AtMainMenu(harness); });
  EXPECT_FALSE(harness.game->GetWorld());
  ASSERT_TRUE(Element("world_problem"));
  const std::string said = Element("world_problem")->text;
  EXPECT_NE(said.find("could not be loaded"), std::string::npos) << said;
  EXPECT_NE(said.find("world.json\" is not JSON (line 1: "), std::string::npos) << said;
  EXPECT_EQ(FilesUnder(saved), before) << "the refused world was changed";
}

// Whatever file of a New World the disk refuses, at its start or at its
// first save, the main menu comes back saying why.
TEST_F(MainMenu, ANewWorldThatCannotBeWrittenSaysWhyOnTheMenu) {
  const struct {
    const char* label;
    const char* refused;  // part of the paths whose changes fail
    int error;
    const char* shown;
  } cases[] = {
      {"a full disk at the start", "unfinished.txt", ENOSPC, "no space is left on the disk"},
      {"a full disk at the first save", "/Component/", ENOSPC, "no space is left on the disk"},
      {"a folder that may not be written", "/Saves/", EACCES, "permission denied"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.label);
    // Writes are refused; what was written is removed again, as a full disk allows.
    SetFileFaultHook([&test](FileOperation operation, const fs::path& path) {
      return operation != FileOperation::kRemove && path.string().find(test.refused) != std::string::npos
                 ? FileFault{true, 0, test.error}
                 : FileFault{};
    });
    ClickOn("new_world");
    harness.FramesUntil([&] { return AtMainMenu(harness); });
    SetFileFaultHook(nullptr);
    ASSERT_TRUE(Element("world_problem"));
    const std::string said = Element("world_problem")->text;
    EXPECT_EQ(said.rfind("The world \"World 1\" could not be made: ", 0), 0u) << said;
    EXPECT_NE(said.find(test.shown), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(harness.folder.path() / "Saves" / "World 1"));
  }
}

// A save that the disk refuses when the world is closed is said on the
// menu: the world stays open, paused, the reason and what to do under Close
// World; once the disk takes it, Close World saves it, the main menu says
// nothing of the failure any more, and the world saved opens.
TEST_F(MainMenu, ASaveThatCannotBeWrittenSaysWhyOnTheMenu) {
  ClickOn("new_world");
  harness.FramesUntil([&] { return WorldRunning(harness); });
  SetFileFaultHook([](FileOperation, const fs::path& path) {
    return path.string().find("/Saves/World 1/") != std::string::npos ? FileFault{true, 0, EDQUOT} : FileFault{};
  });
  CloseWorld();
  harness.FramesUntil([&] { return !harness.game->IsSavingWorld(); });
  SetFileFaultHook(nullptr);
  ASSERT_NE(harness.game->GetWorld(), nullptr) << "the open world was thrown away";
  EXPECT_FALSE(harness.game->GetWorld()->IsRunning());
  harness.Frame(1.0 / 60.0);
  ASSERT_TRUE(Element("close_world")) << "not on the pause menu";
  ASSERT_TRUE(Element("world_problem"));
  EXPECT_EQ(Element("world_problem")->text,
            "The world \"World 1\" was not saved: the disk quota is used up; its last whole save is kept, and the "
            "world stays open: free some space, then close it again");
  CloseWorld();
  harness.FramesUntil([&] { return AtMainMenu(harness); });
  ASSERT_TRUE(Element("world_problem"));
  EXPECT_EQ(Element("world_problem")->text, "");
  ClickOn("continue");
  harness.FramesUntil([&] { return WorldRunning(harness); });
}

// The disk itself: a small file system, full or mounted read-only, where
// the saves folder is (root may mount one; others skip this).
class MountedSaves {
 public:
  MountedSaves(const fs::path& folder, bool readOnly) : folder(folder) {
    fs::create_directories(folder);
    mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, "size=8k") == 0;
  }
  ~MountedSaves() {
    if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
  }
  MountedSaves(const MountedSaves&) = delete;
  MountedSaves& operator=(const MountedSaves&) = delete;

  fs::path folder;
  bool mounted = false;
};

TEST_F(MainMenu, ANewWorldOnAFullOrReadOnlyDiskSaysWhyOnTheMenu) {
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "full");
    MountedSaves saves(harness.folder.path() / "Saves", readOnly);
    if (!saves.mounted) GTEST_SKIP() << "no file system can be mounted here";
    ClickOn("new_world");
    harness.FramesUntil([&] { return AtMainMenu(harness); });
    ASSERT_TRUE(Element("world_problem"));
    const std::string said = Element("world_problem")->text;
    EXPECT_EQ(said.rfind("The world \"World 1\" could not be made: ", 0), 0u) << said;
    EXPECT_NE(said.find(readOnly ? "read-only disk" : "no space is left on the disk"), std::string::npos) << said;
  }
}


// A world whose first save never completed, as a kill while New World made
// it leaves it beside whole worlds and named by "CurrentWorld": the next
// start removes it with one line on the menu, Load World lists the whole
// worlds, Continue opens the one saved last, and New World takes the freed
// name. The line is not said again at the start after.
TEST_F(MenuLists, AnUnfinishedWorldIsRemovedAtStartAndContinueOpensTheWorldSavedLast) {
  ClickOn("new_world");
  harness.FramesUntil([&] { return WorldRunning(harness); });
  CloseWorld();
  harness.FramesUntil([&] { return AtMainMenu(harness); });
  procedure.reset();
  canvas = nullptr;
  harness.Stop();

  const fs::path saves = harness.folder.path() / "Saves";
  for (const char* copy : {"World 2", "World 3"}) fs::copy(saves / "World 1", saves / copy, fs::copy_options::recursive);
  // World 3 was saved last.
  const fs::path table = "Component/entity.index";
  fs::last_write_time(saves / "World 1" / table, fs::last_write_time(saves / "World 3" / table) - std::chrono::hours(1));
  harness.folder.Write("Saves/World 2/unfinished.txt", world::kUnfinishedWorldText);
  JsonParser settings(harness.ReadGameJson());
  settings.SetString("CurrentWorld", "World 2");
  harness.folder.Write("Config/Game/game.json", settings.ToString());
  ASSERT_TRUE(WriteLastWorldFile(harness.folder.path() / "Config/Game" / kLastWorldFile, "World 2"));

  Start();
  const std::string removed = "The unfinished world \"World 2\" was removed: its first save never completed";
  ASSERT_TRUE(Element("world_problem"));
  EXPECT_EQ(Element("world_problem")->text, removed);
  EXPECT_FALSE(fs::exists(saves / "World 2"));
  EXPECT_EQ(JsonParser::Unquote(JsonParser(harness.ReadGameJson()).Get("CurrentWorld").text), "World 3");
  ClickOn("load_world");
  EXPECT_EQ(ShownWorlds(), (std::vector<std::string>{"World 1", "World 3"}));

  ClickOn("continue");
  harness.FramesUntil([&] { return WorldRunning(harness); });
  EXPECT_EQ(harness.game->GetWorld()->GetName(), "World 3");
  CloseWorld();
  harness.FramesUntil([&] { return AtMainMenu(harness); });
  ClickOn("new_world");
  harness.FramesUntil([&] { return WorldRunning(harness); });
  EXPECT_EQ(harness.game->GetWorld()->GetName(), "World 2");
  CloseWorld();
  harness.FramesUntil([&] { return AtMainMenu(harness); });

  Restart();
  ASSERT_TRUE(Element("world_problem"));
  EXPECT_EQ(Element("world_problem")->text, "");
  EXPECT_EQ(world::CheckSavedWorld(saves / "World 2").state, world::SavedWorldState::kComplete);
}

}  // namespace
