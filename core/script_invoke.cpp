/*
 * Turns a Lua call into a typed event raise. GlobalInvoke reads the id from argument 1, and
 * InvokeFromScript starts Collect with no values. Collect then calls itself for each further
 * argument, adding one type and one value, and raises the event with exactly that type list once
 * the stack is used up.
 */
#include "core/script_invoke.h"

#include <exception>
#include <string>
#include <utility>

#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/json_parser.h"
#include "core/lua_json.h"

namespace {

constexpr int kMaxArguments = 3;

// One instance per sequence of collected kinds; each either raises with what it
// has or converts the next argument and hands over to the instance one longer.
template <typename... Collected>
void Collect(std::int32_t eventId, lua_State* state, int index, Collected... values) {
  // Past the last argument. For Global.Invoke(7, true, 2.5) the top is 3, so Collect<bool, double>
  // raises here at index 4.
  if (lua_gettop(state) < index) {
    EventBus::Invoke<Collected...>(eventId, std::move(values)..., EventBus::worldGeneration.load());
    return;
  }
  // Ends the template recursion at three values; with a fourth argument on the stack the function
  // returns without raising.
  if constexpr (sizeof...(Collected) < kMaxArguments) {
    // Goes by the actual type, not by what Lua could convert: the string "5" is passed on as a
    // std::string, not as a double.
    switch (lua_type(state, index)) {
      case LUA_TBOOLEAN:
        Collect<Collected..., bool>(eventId, state, index + 1, std::move(values)...,
                                    lua_toboolean(state, index) != 0);
        return;
      case LUA_TNUMBER:
        Collect<Collected..., double>(eventId, state, index + 1, std::move(values)...,
                                      lua_tonumberx(state, index, nullptr));
        return;
      case LUA_TSTRING:
        Collect<Collected..., std::string>(eventId, state, index + 1, std::move(values)...,
                                           std::string(lua_tolstring(state, index, nullptr)));
        return;
      case LUA_TTABLE:
        Collect<Collected..., JsonParser>(eventId, state, index + 1, std::move(values)...,
                                          LuaTableToJson(state, index));
        return;
      // Nil, functions and other types drop the whole call, even as a trailing argument.
      default:
        return;
    }
  }
}

}  // namespace

std::optional<std::int32_t> ScriptEventId(lua_State* state, int index) {
  const double number = lua_tonumberx(state, index, nullptr);
  // Written so that NaN fails the test as well.
  if (!(number > -2147483649.0 && number < 2147483648.0)) return std::nullopt;
  // The open bounds admit fractions that truncate into range: -2147483648.5 becomes -2147483648.
  return static_cast<std::int32_t>(number);
}

void InvokeFromScript(std::int32_t eventId, lua_State* state, int index) {
  Collect<>(eventId, state, index);
}

int GlobalInvoke(lua_State* state) {
  const auto eventId = ScriptEventId(state, 1);
  if (!eventId) return 0;
  try {
    InvokeFromScript(*eventId, state, 2);
  } catch (const std::exception& error) {
    DebugLog(std::string("error in Global.Invoke(") + std::to_string(*eventId) +
             "): " + error.what());
  } catch (...) {
    DebugLog("error in Global.Invoke(" + std::to_string(*eventId) + ")");
  }
  return 0;
}
