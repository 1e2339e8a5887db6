/*
 * Checks the way from Lua to JSON through LuaTableToJson, and the way back through PushJson and
 * PushScriptText. The fixture gives each test its own Lua state and defines a Lua function,
 * describe, in it; values pushed for scripts are compared as the text that function returns. The
 * stack is cleared between cases, so one row leaves nothing behind for the next.
 */
#include "core/lua_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LuaJson : public ::testing::Test {
 protected:
  LuaJson() : state(luaL_newstate()) {
    luaL_openlibs(state);
    // The type prefix keeps a number apart from a string with the same digits, and tostring shows
    // a float as 1.0 where an integer would be 1. Keys are sorted because pairs has no fixed
    // order. The function recurses without a cycle check, so it must not be given a table that
    // contains itself.
    luaL_dostring(state, R"(
      -- Canonical text of a value, with sorted keys, to compare in C++.
      function describe(v)
        local t = type(v)
        if t == 'string' then return '"' .. v .. '"' end
        if t ~= 'table' then return t .. ':' .. tostring(v) end
        local keys = {}
        for k in pairs(v) do keys[#keys + 1] = k end
        table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
        local parts = {}
        for _, k in ipairs(keys) do parts[#parts + 1] = tostring(k) .. '=' .. describe(v[k]) end
        return '{' .. table.concat(parts, ',') .. '}'
      end)");
  }
  ~LuaJson() override { lua_close(state); }

  // Evaluates a Lua expression, converts it and checks the stack is untouched.
  std::string Convert(const std::string& expression) {
    // A faulty expression yields its error message as the result, so the mismatch in the calling
    // test shows the reason.
    if (luaL_dostring(state, ("return " + expression).c_str()) != LUA_OK) {
      return std::string("lua error: ") + lua_tostring(state, -1);
    }
    // The 99 also serves as a marker: if the conversion pops too much or leaves something behind,
    // the checks on the height and on the top value below notice it.
    lua_pushinteger(state, 99);  // the table is not on top
    const int top = lua_gettop(state);
    const JsonParser value = LuaTableToJson(state, -2);
    EXPECT_EQ(lua_gettop(state), top) << expression;
    EXPECT_EQ(lua_tointeger(state, -1), 99) << expression;
    lua_settop(state, 0);
    return value.ToString();
  }

  // Pushes the value and describes what the script sees.
  std::string SeenByScript(void (*push)(lua_State*)) {
    // lua_call expects the function below its argument, so describe has to be pushed before the
    // value.
    lua_getglobal(state, "describe");
    push(state);
    lua_call(state, 1, 1);
    // Copied before the stack is cleared, because Lua may free the string once nothing refers to
    // it.
    std::string seen = lua_tostring(state, -1);
    lua_settop(state, 0);
    return seen;
  }

  lua_State* state;
};

TEST_F(LuaJson, TablesBecomeArraysOrObjects) {
  struct Case {
    const char* lua;
    const char* json;
  };
  // Values that JSON cannot hold are dropped and an array closes up over them: {1, print, 'a'}
  // gives two elements. An empty table becomes an object, and a table with both list items and
  // named keys keeps only the list. A table inside itself is left out, but one that merely appears
  // twice is written twice.
  const Case cases[] = {
      {"{1, 2, 3}", "[1,2,3]"},
      {"{a = 1, b = 'x'}", R"({"a":1,"b":"x"})"},
      {"{}", "{}"},
      {"{true, false}", "[true,false]"},
      {"{flag = true}", R"({"flag":true})"},
      {"{h = 0.5, m = 2000000, n = -3}", R"({"h":0.5,"m":2e+06,"n":-3})"},
      {"{1, print, 'a'}", R"([1,"a"])"},
      {"{f = print, a = 1}", R"({"a":1})"},
      {"{a = {1, {b = 2}}, c = {}}", R"({"a":[1,{"b":2}],"c":{}})"},
      {"{1, x = 2}", "[1]"},
      {"{[true] = 1, [{}] = 2, k = 3}", R"({"k":3})"},
      {R"({s = 'say "hi" \\ bye'})", R"({"s":"say \"hi\" \\ bye"})"},
      {"(function() local t = {1}; t[2] = t; t[3] = 'end'; return t end)()", R"([1,"end"])"},
      {"(function() local t = {}; t.self = t; t.n = 1; return t end)()", R"({"n":1})"},
      {"(function() local shared = {7}; return {shared, shared} end)()", "[[7],[7]]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Convert(c.lua), c.json) << c.lua;
  }
}

TEST_F(LuaJson, NonTablesBecomeNull) {
  for (const char* lua : {"nil", "1", "'text'"}) {
    luaL_dostring(state, (std::string("return ") + lua).c_str());
    EXPECT_EQ(LuaTableToJson(state, -1).type, 3) << lua;
    lua_settop(state, 0);
  }
}

TEST_F(LuaJson, VeryDeepNestingIsCutInsteadOfOverflowing) {
  // Each round wraps the last table in a new one. Written in full, the result would need about
  // 200,000 brackets, so a size below 1000 proves the cut.
  const std::string json =
      Convert("(function() local t = {} for i = 1, 100000 do t = {t} end return t end)()");
  ASSERT_FALSE(json.empty());
  EXPECT_EQ(json.front(), '[');
  EXPECT_LT(json.size(), 1000u);
}

TEST_F(LuaJson, JsonValuesReachScriptsAsLuaValues) {
  struct Case {
    const char* json;
    const char* seen;
  };
  // JSON numbers arrive as floats, hence 12.0, while a quoted "12" stays a string. A null inside
  // an array arrives as the string "null", since a nil would leave no entry; a null on its own,
  // checked after the loop, is nil.
  const Case cases[] = {
      {R"([1,"a",true,null])", R"({1=number:1.0,2="a",3=boolean:true,4="null"})"},
      {R"({"q":"12","n":12,"f":false})", R"({f=boolean:false,n=number:12.0,q="12"})"},
      {R"({"s":"say \"hi\""})", R"({s="say "hi""})"},
      {"[]", "{}"},
  };
  for (const auto& c : cases) {
    lua_getglobal(state, "describe");
    PushJson(state, JsonParser(std::string(c.json)));
    lua_call(state, 1, 1);
    EXPECT_STREQ(lua_tostring(state, -1), c.seen) << c.json;
    lua_settop(state, 0);
  }
  EXPECT_EQ(SeenByScript([](lua_State* s) { PushJson(s, JsonParser(JsonParser::kNull)); }),
            "nil:nil");
}

TEST_F(LuaJson, TextsFromTheGameKeepTheirWordsAndBecomeScalars) {
  struct Case {
    const char* text;
    const char* seen;
  };
  // describe adds one pair of quotes itself, so "word" in the result means the quotes of the input
  // were taken off. Text that is no JSON value, such as 50/100, arrives unchanged as a string.
  const Case cases[] = {
      {"1", "number:1.0"},
      {"0.75", "number:0.75"},
      {"true", "boolean:true"},
      {"\"word\"", R"("word")"},
      {"Generating Terrain", R"("Generating Terrain")"},
      {"50/100", R"("50/100")"},
      {"", R"("")"},
      {R"({"items":[1,2]})", R"({items={1=number:1.0,2=number:2.0}})"},
  };
  for (const auto& c : cases) {
    lua_getglobal(state, "describe");
    PushScriptText(state, c.text);
    lua_call(state, 1, 1);
    EXPECT_STREQ(lua_tostring(state, -1), c.seen) << c.text;
    lua_settop(state, 0);
  }
}

}  // namespace
