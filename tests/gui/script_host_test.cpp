/*
 * Exercises the script host from start to stop: running main.lua, turning event bus events into
 * calls of Lua globals, and reporting failures in the debug log. The fixture points that log at a
 * scratch file, so a test can check both what a script received, through Calls, and what was
 * logged, through Log. StartWith writes the main script and starts the host, and afterwards Run
 * and Calls take the state lock for every access. Events raised from C++ go through the hooks,
 * which take turns with them on the same state.
 */
#include "gui/script_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "platform/debug_output.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Lua helpers every test script gets: calls are recorded as text in `calls`.
constexpr const char* kRecorder = R"(
calls = {}
function record(...)
  local parts = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    parts[#parts + 1] = type(v) .. ':' .. tostring(v)
  end
  calls[#calls + 1] = table.concat(parts, ' ')
end
)";

// A temporary script folder and debug log; the host's state lives as long as it.
class ScriptHostTest : public ::testing::Test {
 protected:
  ScriptHostTest() {
    // Set before the host starts, so that errors from main.lua already land in this file.
    platform::SetDebugLogFile(folder / "debug.log");
  }
  ~ScriptHostTest() override {
    // The state is null here when a test has stopped the host itself, and Stop has to accept that.
    ScriptHost::Stop(state);
    platform::CloseDebugLogFile();
  }

  void StartWith(const std::string& mainScript) {
    std::ofstream(folder / "main.lua") << mainScript;
    // Start takes the member by reference and fills it in; Stop sets it back to null.
    ScriptHost::Start(state, folder);
  }

  std::string Log() const {
    // Opens the file while the log is still in use, so it sees a line only once the writer has
    // flushed it.
    std::ifstream in(folder / "debug.log");
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Runs a chunk in the host's state; returns its error, empty on success.
  std::string Run(const std::string& code) {
    auto lock = ScriptHost::LockState();
    std::string error;
    if (luaL_dostring(state, code.c_str()) != LUA_OK) error = lua_tostring(state, -1);
    lua_settop(state, 0);
    return error;
  }

  std::vector<std::string> Calls() {
    auto lock = ScriptHost::LockState();
    std::vector<std::string> result;
    lua_getglobal(state, "calls");
    if (lua_istable(state, -1)) {
      // lua_rawgeti pushes the entry and returns its type, so the loop ends at the first index
      // that holds no string. That last value stays on the stack until it is cleared below.
      for (lua_Integer i = 1; lua_rawgeti(state, -1, i) == LUA_TSTRING; ++i) {
        result.emplace_back(lua_tostring(state, -1));
        lua_pop(state, 1);
      }
    }
    lua_settop(state, 0);
    return result;
  }

  test_support::ScratchFolder scratch;
  fs::path folder = scratch.Path();
  lua_State* state = nullptr;
};

TEST_F(ScriptHostTest, StartRunsMainScriptWithGlobalInvoke) {
  std::vector<std::string> heard;
  // Registered before the host starts, because main.lua raises the event while Start is still
  // running.
  EventBus::AddListener<std::string>(
      515151, [&heard](std::string text) { heard.push_back(text); },
      EventBus::worldGeneration.load(), false);

  StartWith(std::string(kRecorder) + "started = true\nGlobal.Invoke(515151, 'from main')\n");
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(heard, (std::vector<std::string>{"from main"}));
  EXPECT_EQ(Run("assert(started) assert(string.format and os.time and io.open)"), "")
      << "main.lua ran with the standard libraries";
  EXPECT_EQ(Log(), "");
}

TEST_F(ScriptHostTest, AFailingMainScriptIsLoggedAndStartUpGoesOn) {
  struct Case {
    const char* what;
    const char* script;  // null: no main.lua at all
    const char* logged;
  };
  const Case cases[] = {
      {"syntax error", "x = = 1", "main.lua:1:"},
      {"run-time error", "error('main broke')", "main broke"},
      {"missing file", nullptr, "cannot open"},
      {"error value that is not text", "error({})", "(error object is a table value)"},
  };
  for (const auto& c : cases) {
    // Removes the previous case's script; without this the missing-file case would run it again.
    fs::remove(folder / "main.lua");
    if (c.script) std::ofstream(folder / "main.lua") << c.script;
    // Emptied for each case, so the line count below belongs to this start alone.
    fs::resize_file(folder / "debug.log", 0);

    ScriptHost::Start(state, folder);
    ASSERT_NE(state, nullptr) << c.what;
    const std::string log = Log();
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.what << ": " << log;
    // Exactly one line: a failure must be neither repeated nor spread over several lines.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.what << ": " << log;

    // The API and the hooks are in place regardless.
    EXPECT_EQ(Run(std::string(kRecorder) + "GUI_OpenMenu = record"), "") << c.what;
    EventBus::Raise<std::string>(event_id::OpenMenu, "main");
    EXPECT_EQ(Calls(), (std::vector<std::string>{"string:main"})) << c.what;
    EXPECT_EQ(Run("assert(type(Global.Invoke) == 'function')"), "") << c.what;
    // Closes this state, so the next case starts with fresh globals.
    ScriptHost::Stop(state);
  }
}

TEST_F(ScriptHostTest, HooksCallTheGuiGlobals) {
  StartWith(std::string(kRecorder) + R"(
    function GUI_OpenMenu(menu) record('open', menu) end
    function GUI_ShowHint(text) record('show', text) end
    function GUI_HideHint(...) record('hide', ...) end
    function GUI_HintProgress(p) record('progress', p) end
  )");
  EventBus::Raise<std::string>(event_id::OpenMenu, "game_paused");
  EventBus::Raise<std::string>(event_id::ShowHint, "");
  // 0.25 is exact in binary, so it prints as 0.25 even after the change from float to double.
  EventBus::Raise<float>(event_id::HintProgress, 0.25f);
  EventBus::Raise<>(event_id::HideHint);
  // Scripts pass numbers as double, which the float hook does not hear.
  EventBus::Raise<double>(event_id::HintProgress, 0.5);
  // Raises two of the same events from Lua. The menu name is heard, but 0.75 travels as a double
  // and leaves no entry in the list below.
  EXPECT_EQ(Run("Global.Invoke(16, 'options') Global.Invoke(13, 0.75)"), "");

  // "hide" stands alone because the recorder counts its arguments, which shows that the hook
  // passes none.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"string:open string:game_paused",
                                               "string:show string:", "string:progress number:0.25",
                                               "string:hide", "string:open string:options"}));
  EXPECT_EQ(Log(), "");
}

TEST_F(ScriptHostTest, DiagnosticValuesReachTheScriptAndAreSilentWithoutIt) {
  StartWith(std::string(kRecorder) + "function GUI_Diagnostic(name, value) record(name, value) end");
  EventBus::Raise<std::string, std::string>(event_id::DiagnosticValue, "Position", "(28.0, 1.0, 28.0)");
  EXPECT_EQ(Calls(), (std::vector<std::string>{"string:Position string:(28.0, 1.0, 28.0)"}));
  // With the global removed, this hook stays quiet, unlike the menu and hint hooks, which log a
  // missing function.
  EXPECT_EQ(Run("GUI_Diagnostic = nil"), "");
  EventBus::Raise<std::string, std::string>(event_id::DiagnosticValue, "Framerate", "60");
  EXPECT_EQ(Log(), "");
}

TEST_F(ScriptHostTest, FailingHooksAreLoggedUnderTheGlobalsName) {
  // An empty script leaves every GUI global nil, so each hook fails by calling nil.
  StartWith("");
  struct Case {
    const char* global;
    std::function<void()> raise;
  };
  const Case cases[] = {
      {"GUI_OpenMenu", [] { EventBus::Raise<std::string>(event_id::OpenMenu, "main"); }},
      {"GUI_ShowHint", [] { EventBus::Raise<std::string>(event_id::ShowHint, "hint"); }},
      {"GUI_HideHint", [] { EventBus::Raise<>(event_id::HideHint); }},
      {"GUI_HintProgress", [] { EventBus::Raise<float>(event_id::HintProgress, 1.0f); }},
  };
  for (const auto& c : cases) {
    fs::resize_file(folder / "debug.log", 0);
    c.raise();
    const std::string log = Log();
    const std::string first = std::string("error running ") + c.global + "\n";
    ASSERT_EQ(log.substr(0, first.size()), first) << log;
    EXPECT_NE(log.find("attempt to call a nil value", first.size()), std::string::npos) << log;
    // Two lines in all: the heading with the global's name, then Lua's message.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  }

  // Each failure reports its own message.
  for (const char* message : {"first failure", "second failure"}) {
    fs::resize_file(folder / "debug.log", 0);
    EXPECT_EQ(Run(std::string("function GUI_ShowHint() error('") + message + "') end"), "");
    EventBus::Raise<std::string>(event_id::ShowHint, "x");
    EXPECT_NE(Log().find(message), std::string::npos) << Log();
  }
  // The log was emptied before the second round, so finding the first message would mean an old
  // error was reported again.
  EXPECT_EQ(Log().find("first failure"), std::string::npos);
}

TEST_F(ScriptHostTest, CallScriptReachesTheNamedGlobalInEachSignature) {
  StartWith(std::string(kRecorder) + R"(
    LoadingProgress = record
    UpdateInventory = record
    function Broken() error('not reported') end
  )");
  // Each string is read as JSON where it parses: "1" becomes a number, "true" a boolean and the
  // quoted word a string without its quotes. "Generating Terrain" is not JSON and is passed on as
  // plain text.
  EventBus::Raise<const char*, std::vector<std::string>>(
      event_id::CallScript, "LoadingProgress",
      {"1", "true", "\"word\"", "Generating Terrain", "0.75"});
  EventBus::Raise<const char*, JsonParser>(event_id::CallScript, "UpdateInventory",
                                           JsonParser(std::string(R"({"selected":2})")));
  // A JSON null must arrive as a nil argument in its own place, not be dropped, or the table would
  // move up to second position.
  EventBus::Raise<const char*, std::vector<JsonParser>>(
      event_id::CallScript, "LoadingProgress",
      {JsonParser(std::string("3")), JsonParser(JsonParser::kNull),
       JsonParser(std::string("[1]"))});
  EXPECT_EQ(Run("local t = {} for i, c in ipairs(calls) do t[i] = c end  calls = {}  saved = t"),
            "");
  // A table prints with its address, which differs from run to run, so only the start of the text
  // is matched.
  EXPECT_EQ(Run(R"(
    assert(#saved == 3, #saved)
    assert(saved[1] == 'number:1.0 boolean:true string:word string:Generating Terrain number:0.75', saved[1])
    assert(saved[2]:match('^table:'), saved[2])
    assert(saved[3]:match('^number:3.0 nil:nil table:'), saved[3])
  )"),
            "");
  EXPECT_EQ(Run(R"(
    UpdateInventory = function(v) inventorySelected = v.selected end
  )"),
            "");
  EventBus::Raise<const char*, JsonParser>(event_id::CallScript, "UpdateInventory",
                                           JsonParser(std::string(R"({"selected":2})")));
  // The field arrived as a float, but Lua compares numbers by value, so 2.0 equals 2.
  EXPECT_EQ(Run("assert(inventorySelected == 2)"), "");

  // Failures and missing globals are silent, and leave the state usable.
  EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "Broken", {});
  EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, "Missing", {"x"});
  // A null function name has to be ignored just like a name without a global.
  EventBus::Raise<const char*, std::vector<std::string>>(event_id::CallScript, nullptr, {"x"});
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Run("assert(true)"), "");
}

TEST_F(ScriptHostTest, HooksDoNothingAfterStopAndFollowANewStart) {
  StartWith(std::string(kRecorder) + "GUI_OpenMenu = record");
  ScriptHost::Stop(state);
  // Stop clears the caller's pointer, so nothing can go on using the closed state through it.
  EXPECT_EQ(state, nullptr);
  EventBus::Raise<std::string>(event_id::OpenMenu,
                               "after stop");  // must not touch the closed state
  EXPECT_EQ(Log(), "");

  StartWith(std::string(kRecorder) + "GUI_OpenMenu = record");
  EventBus::Raise<std::string>(event_id::OpenMenu, "again");
  // If the second start had added its hooks to the first ones, "again" would be recorded twice.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"string:again"})) << "hooks are registered once";
}

TEST_F(ScriptHostTest, HooksRaisedOnAnotherThreadWaitForTheState) {
  // Both sides allocate, so unserialised use of the state corrupts it quickly.
  StartWith(R"(
    menus, ticks = 0, 0
    function churn() local t = {} for k = 1, 50 do t[k] = {tostring(k)} end return t end
    function GUI_OpenMenu() churn() menus = menus + 1 end
  )");
  constexpr int kRounds = 2000;
  // The events are raised on this thread, so the hook runs here while the main thread runs chunks
  // on the same state.
  std::thread generation([] {
    for (int i = 0; i < kRounds; ++i) EventBus::Raise<std::string>(event_id::OpenMenu, "loading");
  });
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_EQ(Run("churn() ticks = ticks + 1"), "");
  }
  // Joined before the final check, so that all menu events have been counted.
  generation.join();
  // Both counters must reach exactly 2000; an interrupted update would lose an increment even if
  // the state survived.
  EXPECT_EQ(Run("assert(menus == " + std::to_string(kRounds) +
                " and ticks == " + std::to_string(kRounds) + ", menus .. ' ' .. ticks)"),
            "");
}

}  // namespace
