/*
 * Checks Global.Invoke, the Lua function that raises an event on the EventBus, by running short
 * Lua chunks and looking at which listener answered. The suite registers listeners for several
 * parameter lists under the same id, and each adds its label and arguments to the shared list
 * `heard`. A test runs a chunk and compares the whole list, so a wrong listener, an extra one or
 * none at all is noticed. The Lua state is new for each test, while the suite's listeners stay
 * registered throughout.
 */
#include "core/script_invoke.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/event_bus.h"
#include "core/json_parser.h"
#include "platform/debug_output.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr std::int32_t kId = 424242;
constexpr std::int32_t kThrowingId = 424243;
constexpr std::int32_t kKeyedId = 424244;

// The fixture's constructor empties this before each test. A test that runs several chunks has to
// clear it between them as well.
std::vector<std::string> heard;

std::string Describe(bool value) { return value ? "true" : "false"; }
// Stream output drops a trailing .0, so the number 5 reads as "5" in the expected lines.
std::string Describe(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
// The quotes tell the string '5' from the number 5 and show where a text ends.
std::string Describe(const std::string& value) { return "'" + value + "'"; }
std::string Describe(const JsonParser& value) { return value.ToString(); }

// The template arguments are the parameter list being listened to, and the label spells it out, so
// a line in `heard` shows which list was chosen as well as the values.
template <typename... Args>
void Listen(std::int32_t id, std::string label) {
  EventBus::AddListener<Args...>(
      id,
      [label](Args... args) {
        std::string line = label;
        ((line += " " + Describe(args)), ...);
        heard.push_back(line);
      },
      EventBus::worldGeneration.load(), true);
}

class ScriptInvoke : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Listeners added with a final true must survive NextWorldGeneration, which one test calls
    // while later tests still need them.
    Listen<>(kId, "()");
    Listen<bool>(kId, "(bool)");
    Listen<double>(kId, "(double)");
    Listen<std::string>(kId, "(string)");
    Listen<JsonParser>(kId, "(json)");
    Listen<std::string, double>(kId, "(string, double)");
    Listen<std::string, std::string, JsonParser>(kId, "(string, string, json)");
    Listen<double, double, double>(kId, "(double, double, double)");
    Listen<bool, std::string, JsonParser>(kId, "(bool, string, json)");
    // Where a wrongly converted id would land.
    Listen<>(-kId, "negative ()");
    Listen<>(0, "zero ()");
    Listen<>(INT32_MAX, "max ()");
    Listen<>(INT32_MIN, "min ()");
    EventBus::AddListener<>(
        kThrowingId, []() -> void { throw std::runtime_error("listener broke"); },
        EventBus::worldGeneration.load(), true);
  }

  ScriptInvoke() : state(luaL_newstate()) {
    luaL_openlibs(state);
    // Builds the table Global with Invoke in it. Each set call pops what it stores, so the stack
    // is empty again at the end.
    lua_createtable(state, 0, 1);
    lua_pushcfunction(state, GlobalInvoke);
    lua_setfield(state, -2, "Invoke");
    lua_setglobal(state, "Global");
    lua_pushinteger(state, kId);
    lua_setglobal(state, "ID");
    heard.clear();
  }
  ~ScriptInvoke() override { lua_close(state); }

  // Runs a chunk and returns its Lua error, empty when it ran through.
  std::string Run(const std::string& code) {
    if (luaL_dostring(state, code.c_str()) == LUA_OK) {
      // Drops whatever the chunk returned, so runs do not pile up values on the stack.
      lua_settop(state, 0);
      return "";
    }
    // Copied before the stack is cleared, because Lua may free the text once it is popped.
    std::string error = lua_tostring(state, -1);
    lua_settop(state, 0);
    return error;
  }

  lua_State* state;
};

struct Case {
  const char* code;
  std::vector<std::string> expected;
};

TEST_F(ScriptInvoke, EachArgumentKindPicksItsParameterList) {
  // The Lua type picks the list, not the content: '5' stays a string, while 5 and 2.5 are both
  // doubles. A table becomes JSON, and an empty one becomes an object. Text ends at an embedded
  // zero, so 'ab\0cd' arrives as 'ab'.
  const Case cases[] = {
      {"Global.Invoke(ID)", {"()"}},
      {"Global.Invoke(ID, 'menu')", {"(string) 'menu'"}},
      {"Global.Invoke(ID, '5')", {"(string) '5'"}},
      {"Global.Invoke(ID, 5)", {"(double) 5"}},
      {"Global.Invoke(ID, 2.5)", {"(double) 2.5"}},
      {"Global.Invoke(ID, true)", {"(bool) true"}},
      {"Global.Invoke(ID, false)", {"(bool) false"}},
      {"Global.Invoke(ID, {1, 'a', true})", {"(json) [1,\"a\",true]"}},
      {"Global.Invoke(ID, 'w', 's', {size = 3, name = 'x'})",
       {"(string, string, json) 'w' 's' {\"name\":\"x\",\"size\":3}"}},
      {"Global.Invoke(ID, 's', 1)", {"(string, double) 's' 1"}},
      {"Global.Invoke(ID, 1, 2, 3)", {"(double, double, double) 1 2 3"}},
      {"Global.Invoke(ID, false, 'x', {})", {"(bool, string, json) false 'x' {}"}},
      {"Global.Invoke(ID, 'ab\\0cd')", {"(string) 'ab'"}},
  };
  for (const auto& c : cases) {
    heard.clear();
    EXPECT_EQ(Run(c.code), "") << c.code;
    EXPECT_EQ(heard, c.expected) << c.code;
  }
}

TEST_F(ScriptInvoke, TheIdIsReadAsANumberAndTruncatedTowardZero) {
  // -ID - 0.9 is -424242.9 and must become -424242; rounding down would give -424243 and reach
  // nobody. Numeric text is converted, while other text and a missing id count as 0. -2^31 - 0.5
  // still fits, since truncation comes before the range matters.
  const Case cases[] = {
      {"Global.Invoke(ID + 0.9)", {"()"}},
      {"Global.Invoke(tostring(ID))", {"()"}},
      {"Global.Invoke(-ID - 0.9)", {"negative ()"}},
      {"Global.Invoke('letters')", {"zero ()"}},
      {"Global.Invoke()", {"zero ()"}},
      {"Global.Invoke(2^31 - 1)", {"max ()"}},
      {"Global.Invoke(-2^31)", {"min ()"}},
      {"Global.Invoke(-2^31 - 0.5)", {"min ()"}},
  };
  for (const auto& c : cases) {
    heard.clear();
    EXPECT_EQ(Run(c.code), "") << c.code;
    EXPECT_EQ(heard, c.expected) << c.code;
  }
}

TEST_F(ScriptInvoke, UnsupportedCallsRaiseNothingAndNoLuaError) {
  // 2^31 and -2^31 - 1 are the first whole numbers beyond each end of the i32 range. A trailing
  // nil counts as an argument, so ('a', nil) must not fall back to the (string) listener.
  const char* calls[] = {
      // ids that do not fit an i32
      "Global.Invoke(0/0)",
      "Global.Invoke(-(0/0))",
      "Global.Invoke(math.huge)",
      "Global.Invoke(-math.huge)",
      "Global.Invoke(1e300)",
      "Global.Invoke(2^31)",
      "Global.Invoke(-2^31 - 1)",
      "Global.Invoke(math.maxinteger)",
      // arguments without a kind, or too many
      "Global.Invoke(ID, nil)",
      "Global.Invoke(ID, print)",
      "Global.Invoke(ID, io.stdout)",
      "Global.Invoke(ID, coroutine.create(print))",
      "Global.Invoke(ID, 'a', nil)",
      "Global.Invoke(ID, 1, 2, 3, 4)",
      "Global.Invoke(ID, 'w', 's', {}, 'extra')",
      // a parameter list nobody listens to
      "Global.Invoke(ID, 1, 2)",
  };
  for (const char* code : calls) {
    heard.clear();
    EXPECT_EQ(Run(code), "") << code;
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(heard.empty()) << code << " reached " << heard.front();
  }
}

TEST_F(ScriptInvoke, ReturnsNothingToTheScript) {
  // select('#') counts nils too, so 0 means no value at all, where a returned nil would give 1.
  EXPECT_EQ(Run("count = select('#', Global.Invoke(ID, 'x'))"), "");
  lua_getglobal(state, "count");
  EXPECT_EQ(lua_tointeger(state, -1), 0);
  EXPECT_EQ(heard, (std::vector<std::string>{"(string) 'x'"}));
}

TEST_F(ScriptInvoke, RaisesUnderTheCurrentWorldGeneration) {
  std::vector<std::string> keyedHeard;
  // The final false ties this listener to the current generation. It holds a reference to a local,
  // so it must no longer be called once the test returns; the move to the next generation below
  // sees to that.
  EventBus::AddListener<std::string>(
      kKeyedId, [&keyedHeard](std::string text) { keyedHeard.push_back(text); },
      EventBus::worldGeneration.load(), false);
  lua_pushinteger(state, kKeyedId);
  lua_setglobal(state, "KEYED");

  EXPECT_EQ(Run("Global.Invoke(KEYED, 'this world')"), "");
  EventBus::NextWorldGeneration();
  EXPECT_EQ(Run("Global.Invoke(KEYED, 'after teardown')"), "");
  EXPECT_EQ(keyedHeard, (std::vector<std::string>{"this world"}));
}

TEST_F(ScriptInvoke, AListenerExceptionIsLoggedAndTheScriptGoesOn) {
  const test_support::ScratchFolder folder;
  const auto logPath = folder / "log.txt";
  ASSERT_TRUE(platform::SetDebugLogFile(logPath));
  lua_pushinteger(state, kThrowingId);
  lua_setglobal(state, "THROWING");

  const std::string error = Run("Global.Invoke(THROWING); reached = true");
  // Closed before the file is read, so that the listener's message is in it.
  platform::CloseDebugLogFile();

  EXPECT_EQ(error, "");
  lua_getglobal(state, "reached");
  // Set by the statement after the Invoke, so it shows that the chunk was not cut short.
  EXPECT_TRUE(lua_toboolean(state, -1));
  std::ifstream in(logPath);
  const std::string log{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(log.find("listener broke"), std::string::npos) << log;
}

}  // namespace
