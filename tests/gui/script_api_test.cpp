/*
 * Runs Lua snippets against the script API with a real GUI system behind it, while drawing goes to
 * a recording canvas. The fixture writes a menu document and an empty main script to a scratch
 * folder, wires its GUI and binding maps into the host's services and starts the host. Tests then
 * call Run, whose result is the Lua error text or an empty string, so most checks are Lua asserts.
 * C++ code drives time and the mouse through Update and looks at the same GUI and maps that the
 * scripts change.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "gui/gui_system.h"
#include "gui/script_host.h"
#include "tests/gui/live_script_functions.h"
#include "tests/gui/recording_canvas.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Two buttons of 100 by 20, the first at the top left, so a click at (10, 10) hits "go". The line
// break between the tags does not count as a child.
constexpr const char* kMenu = R"(<menu><style>.b{width:100px;height:20px;}</style>
  <button id="go" class="b">Go</button><button id="other" class="b">Other</button></menu>)";

// A script host over a GUI system without a device, its documents and root
// in a temporary folder.
class ScriptApiTest : public ::testing::Test {
 protected:
  ScriptApiTest() {
    fs::create_directories(folder / "Assets" / "GUI");
    std::ofstream(folder / "Assets" / "GUI" / "menu.xml") << kMenu;
    gui.SetAssetsFolder(folder / "Assets");
    gui.SetInput({&mouse, &buttons, &keys, nullptr});
    gui.SetDrawing(std::make_unique<RecordingCanvas>(*assets), assets);
    // Gives the GUI its size through the event bus, so it must come after gui has been
    // constructed. Documents opened later are laid out 200 wide.
    EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, 200, 100);
    ScriptServices services;
    services.gui = [this] { return &gui; };
    // The maps are passed by address, so a binding set by a script shows up directly in the
    // fixture's member.
    services.keyBindings = &keyBindings;
    services.mouseBindings = &mouseBindings;
    services.rootDirectory = folder;
    services.configFolder = folder / "Config";
    // Services go in before Start, and main.lua is written before it too, because Start runs that
    // script.
    ScriptHost::SetServices(services);
    std::ofstream(folder / "main.lua") << "";
    host.Start(folder);
  }
  ~ScriptApiTest() override {
    host.Close();
    // The services are shared by all hosts and point into this fixture, so they are cleared before
    // its members go away.
    ScriptHost::SetServices({});
  }

  std::string Run(const std::string& code) {
    // The lock is held until the error has been copied out and the stack emptied, since hooks on
    // other threads may use the same state.
    auto lock = ScriptHost::LockState();
    lua_State* state = host.GetState();
    std::string error;
    if (luaL_dostring(state, code.c_str()) != LUA_OK) error = lua_tostring(state, -1);
    lua_settop(state, 0);
    return error;
  }

  void Click(int x, int y) {
    mouse.x = x;
    mouse.y = y;
    // Released, pressed, released, with one update each: the tracker sees a press and a release
    // only as a change from the frame before. The first frame moves the pointer there with the
    // button up.
    for (bool down : {false, true, false}) {
      mouse.leftButton = down;
      buttons.Update(mouse);
      gui.Update(0.0);
    }
  }

  test_support::ScratchFolder scratch;
  fs::path folder = scratch.Path();
  platform::Mouse::State mouse;
  platform::MouseButtonStateTracker buttons;
  platform::KeyboardStateTracker keys;
  std::shared_ptr<RecordingAssets> assets = std::make_shared<RecordingAssets>();
  GUI::GuiSystem gui{"no_such_config.json", nullptr, nullptr};
  // Action to key, so action 1 is on key 87. Scripts are given the table the other way round.
  std::map<int, int> keyBindings{{1, 87}, {2, 83}};
  std::map<int, int> mouseBindings{{16, 1}};
  ScriptHost host;
};

TEST_F(ScriptApiTest, ElementsFromDocuments) {
  // An unknown id gives an element object that reports IsNull, while an id that is not a string
  // gives nil. Two lookups of one element compare equal, and a missing document yields an element
  // without children.
  EXPECT_EQ(Run(R"(
    assert(Gui.GetDocument():IsNull())
    local menu = Elem("GUI/menu.xml")
    assert(not menu:IsNull())
    assert(menu:GetElementByID("none"):IsNull())
    assert(menu:GetElementByID(5) == nil)
    assert(menu:GetElementByID("go") == menu:GetElementByID("go"))
    assert(#menu:GetChildren() == 2)
    assert(menu:GetElementByID("go"):GetText() == "Go")
    menu:Open()
    assert(Gui.GetDocument() == menu)
    assert(Gui.GetActiveElement() == nil)
    local empty = Elem("GUI/missing.xml")
    assert(#empty:GetChildren() == 0)
  )"), "");
  ASSERT_TRUE(gui.GetDocument());
  EXPECT_EQ(gui.GetDocument()->slot.width, 200);
}

TEST_F(ScriptApiTest, BadArgumentsAreLuaErrors) {
  EXPECT_NE(Run("Elem('../game.json')"), "");
  EXPECT_NE(Run("Elem({})"), "");
  // Reading the children of a null element raises an error, whereas SetText on one, tested below,
  // does nothing.
  EXPECT_NE(Run("Elem('GUI/menu.xml'):GetElementByID('none'):GetChildren()").find("no element"), std::string::npos);
  EXPECT_NE(Run("local e = Elem('GUI/menu.xml') e.Attach(e, 5)"), "");
  EXPECT_NE(Run("local e = Elem('GUI/menu.xml') e:SetStyle({width = {}})"), "");
  // Number keys and number values are accepted without an error; only the table value above is
  // refused.
  EXPECT_EQ(Run("local e = Elem('GUI/menu.xml') e:SetStyle({[1] = 'x', Width = '5px', width = 10})"), "");
  EXPECT_EQ(Run("Elem('GUI/menu.xml'):GetElementByID('none'):SetText('x')"), "");
}

// An attach that would put an element inside itself, however deep, is an
// error for the script; the interface keeps drawing the tree it has.
TEST_F(ScriptApiTest, AttachingAnElementUnderItsOwnDescendantIsRefused) {
  // Attaching moves an element: "other" leaves the menu and the chain becomes menu, go, other.
  EXPECT_EQ(Run(R"(
    menu = Elem("GUI/menu.xml")
    menu:Open()
    go = menu:GetElementByID("go")
    other = menu:GetElementByID("other")
    go:Attach(other)
  )"), "");
  EXPECT_NE(Run("other:Attach(menu)"), "");
  // Walks the open tree. Had the refused attach gone through, menu would be its own descendant and
  // the walk would not end.
  gui.Update(0.0);
  EXPECT_NE(Run("go:Attach(menu)"), "");
  EXPECT_NE(Run("other:Attach(go)"), "");
  gui.Update(0.0);
  EXPECT_EQ(Run("assert(#menu:GetChildren() == 1 and #go:GetChildren() == 1 and #other:GetChildren() == 0)"), "");
}

// A chain of attaches too deep to walk safely is refused before it gets there.
TEST_F(ScriptApiTest, AttachingDeeperThanTheTreeMayGrowIsRefused) {
  std::ofstream(folder / "Assets" / "GUI" / "leaf.xml") << "<leaf/>";
  // Each leaf goes under the one before, making a single chain. The loop ends at the first attach
  // that pcall reports as refused, and reaching 100000 without a refusal fails the test. The menu
  // is open, so the update afterwards walks the whole chain.
  EXPECT_EQ(Run(R"(
    menu = Elem("GUI/menu.xml")
    menu:Open()
    local last, ok = menu, true
    for i = 1, 100000 do
      local child = Elem("GUI/leaf.xml")
      ok = pcall(last.Attach, last, child)
      if not ok then break end
      last = child
    end
    assert(not ok, "no depth was refused")
  )"), "");
  gui.Update(0.0);
}

TEST_F(ScriptApiTest, ClickReachesTheScriptWithButtonNone) {
  ASSERT_EQ(Run(R"(
    local menu = Elem("GUI/menu.xml")
    menu:GetElementByID("go"):AddEventListener("click", function(e)
      clicked = e.Button .. " " .. tostring(e.Target == Gui.GetDocument():GetElementByID("go")) .. " " .. e.X
    end)
    menu:Open()
  )"), "");
  Click(10, 10);
  // The handler overwrites its text instead of adding to it, so a second click must leave the same
  // result.
  Click(10, 10);
  EXPECT_EQ(Run("assert(clicked == 'none true 10.0', tostring(clicked))"), "");
}

TEST_F(ScriptApiTest, TimeoutsCallTheScriptAndIdsComeBack) {
  ASSERT_EQ(Run(R"(
    fired = 0
    a = Gui.CreateTimeout(1, function() fired = fired + 1 end)
    b = Gui.CreateTimeout(1, function() fired = fired + 10 end)
    Gui.CancelTimeout(b)
  )"), "");
  // One step of 2.0 passes the time of both timeouts. The cancelled one would have made the sum
  // 11.
  gui.Update(2.0);
  EXPECT_EQ(Run("assert(a == 0 and b == 1 and fired == 1)"), "");
  // Both ids are free by now, so numbering starts at 0 again.
  EXPECT_EQ(Run("assert(Gui.CreateTimeout(1, function() end) == 0)"), "");
}

TEST_F(ScriptApiTest, KeyAndMouseBindings) {
  EXPECT_EQ(Run(R"(
    local keys = Global.GetKeyBindings()
    assert(keys[87] == 1 and keys[83] == 2)
    assert(Global.GetMouseBindings()[1] == 16)
    Global.SetKeyBinding(65, 2)
    Global.SetKeyBinding(70, 32)
  )"), "");
  // Setting key 65 for action 2 replaced its old key 83, and action 32 gained an entry it did not
  // have before.
  EXPECT_EQ(keyBindings, (std::map<int, int>{{1, 87}, {2, 65}, {32, 70}}));
}

TEST_F(ScriptApiTest, TheBindingListHoldsTwoActionsOnOneInput) {
  // Two actions share key 32, which a table indexed by key could not show. The rows follow the
  // map's order by action, keys first and mouse buttons after them.
  keyBindings = {{64, 32}, {16384, 32}, {1, 87}};
  EXPECT_EQ(Run(R"(
    local rows = {}
    for i, row in ipairs(Global.GetBindingList()) do
      rows[i] = row.action .. "=" .. tostring(row.key or ("button " .. row.button))
    end
    local text = table.concat(rows, ",")
    assert(text == "1=87,64=32,16384=32,16=button 1", text)
  )"), "");
}

TEST_F(ScriptApiTest, EnumerateDirectoriesStaysInsideTheRoot) {
  fs::create_directories(folder / "Saves" / "a");
  fs::create_directories(folder / "Saves" / "b");
  std::ofstream(folder / "Saves" / "file.txt") << "x";
  // The returned table counts from 0 and leaves out the plain file. The names are sorted because
  // directory order is not fixed. Missing folders and paths outside the root give nil.
  EXPECT_EQ(Run(R"(
    local t = FS.EnumerateDirectories("Saves")
    local names = {t[0], t[1]}
    table.sort(names)
    assert(names[1] == "a" and names[2] == "b" and t[2] == nil)
    assert(FS.EnumerateDirectories("Nothing") == nil)
    assert(FS.EnumerateDirectories("../") == nil)
    assert(FS.EnumerateDirectories("/") == nil)
  )"), "");
}

TEST_F(ScriptApiTest, ReopeningAMenuKeepsElementsAndReferencesFlat) {
  // Each opening adds two click handlers and a timeout that is cancelled at once. Cancelling by
  // the fixed number 0 works because the freed id is handed out again.
  ASSERT_EQ(Run(R"(
    function OpenMenu()
      local menu = Elem("GUI/menu.xml")
      for _, child in ipairs(menu:GetChildren()) do
        child:AddEventListener("click", function(e) e.Target:SetText("clicked") end)
      end
      Gui.CreateTimeout(100, function() end)
      Gui.CancelTimeout(0)
      menu:Open()
    end
    OpenMenu()
  )"), "");
  // A weak pointer watches the first menu without keeping it alive.
  std::weak_ptr<GUI::GuiElement> first = gui.GetDocument();
  auto registrySize = [&] {
    // Opens a fresh menu before counting, so both measurements are taken in the same situation.
    // Run takes and releases the lock itself before it is taken here for the count.
    Run("OpenMenu() collectgarbage() collectgarbage()");
    auto lock = ScriptHost::LockState();
    return LiveScriptFunctions(host.GetState());
  };
  const auto before = registrySize();
  // If handlers were kept, 1000 openings would leave 2000 click functions behind, and the counts
  // could not match.
  ASSERT_EQ(Run("for i = 1, 1000 do OpenMenu() end"), "");
  const auto after = registrySize();
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(after, before);
}

}  // namespace
