/*
 * Checks how values cross between Lua and JSON, and what a script sees of an event, on a bare Lua
 * state without a started script host. Every test gets a state of its own from the fixture.
 * Convert and Push empty the stack before they return, so they can be called repeatedly within a
 * test.
 */
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>

#include "gui/script_host.h"

namespace {

class LuaValues : public ::testing::Test {
 protected:
  LuaValues() : state(luaL_newstate()) { luaL_openlibs(state); }
  ~LuaValues() override { lua_close(state); }

  // The JSON text of the table the chunk returns.
  std::string Convert(const std::string& chunk) {
    EXPECT_EQ(luaL_dostring(state, ("return " + chunk).c_str()), LUA_OK) << chunk;
    const std::string text = ScriptHost::LuaTableToJson(state, -1).ToString();
    lua_settop(state, 0);
    return text;
  }

  // What a script sees of a JSON text: type and tostring of each element.
  std::string Push(const std::string& json) {
    ScriptHost::PushJson(state, JsonParser(json));
    lua_setglobal(state, "v");
    EXPECT_EQ(luaL_dostring(state, R"(
      local parts = {}
      for i, x in ipairs(v) do parts[i] = type(x) .. ":" .. tostring(x) end
      return table.concat(parts, " "))"),
              LUA_OK);
    // lua_tostring returns memory owned by Lua, so the text is copied before the stack is cleared
    // and the string may be collected.
    const std::string text = lua_tostring(state, -1);
    lua_settop(state, 0);
    return text;
  }

  lua_State* state;
};

TEST_F(LuaValues, TablesToJson) {
  struct Case {
    const char* lua;
    const char* json;
  } cases[] = {
      {"{1, 2, 3}", "[1,2,3]"},
      {"{}", "{}"},
      {"{true, false}", "[true,false]"},
      {"{flag = true}", R"({"flag":true})"},
      {"{print, 1}", "[1]"},
  };
  // An empty table becomes an object, not an array. A function is left out and the array closes
  // up, so {print, 1} gives [1].
  for (const Case& c : cases) EXPECT_EQ(Convert(c.lua), c.json) << c.lua;
  // Lua does not fix the order in which a table's keys are visited, so members are looked up one
  // by one instead of comparing the whole text.
  const std::string object = Convert("{a = 1, b = 'x', f = print}");
  EXPECT_NE(object.find(R"("a":1)"), std::string::npos) << object;
  EXPECT_NE(object.find(R"("b":"x")"), std::string::npos) << object;
  EXPECT_EQ(object.find("f"), std::string::npos) << object;
  const std::string numbers = Convert("{h = 0.5, m = 2000000}");
  EXPECT_NE(numbers.find(R"("h":0.5)"), std::string::npos) << numbers;
  EXPECT_NE(numbers.find(R"("m":2e+06)"), std::string::npos) << numbers;
}

TEST_F(LuaValues, JsonToScripts) {
  // JSON numbers arrive as Lua floats, which is why 1 prints as 1.0. A string of digits stays a
  // string.
  EXPECT_EQ(Push(R"([1, "s", true])"), "number:1.0 string:s boolean:true");
  EXPECT_EQ(Push(R"(["12", 12])"), "string:12 number:12.0");
}

TEST_F(LuaValues, EventTableFields) {
  GUI::Event event;
  event.button = 1;
  event.x = 3;
  event.key = 65;
  event.bubble = true;
  // Registers an empty metatable under the name Elem, so that the event's Target has one to carry.
  // The registry keeps it after the pop.
  luaL_newmetatable(state, "Elem");
  lua_pop(state, 1);
  ScriptHost::PushEvent(state, event);
  lua_setglobal(state, "e");
  ASSERT_EQ(luaL_dostring(state, R"(
    assert(e.Button == "left" and e.X == 3 and e.Key == 65 and e.Bubble == true and e.ScrollDelta == 0)
    assert(getmetatable(e.Target) ~= nil))"),
            LUA_OK)
      << lua_tostring(state, -1);
  // Button 1 was "left"; a number without a name must read as "none" rather than nil.
  event.button = 7;
  ScriptHost::PushEvent(state, event);
  lua_getfield(state, -1, "Button");
  EXPECT_STREQ(lua_tostring(state, -1), "none");
}

}  // namespace
