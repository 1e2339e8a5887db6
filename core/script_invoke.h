#pragma once

#include <cstdint>
#include <lua.hpp>
#include <optional>

// Script-side raising of game events: `Global.Invoke(id, a1, a2, a3)`.

// The event id at `index`: the number Lua reads there (0 when it reads none),
// truncated toward zero. Empty for NaN and for numbers outside the i32 range,
// whose conversion would be undefined.
std::optional<std::int32_t> ScriptEventId(lua_State* state, int index);

// Raises the event once with the arguments from `index` up to the top of the
// stack, when there are at most three and each is a boolean (bool), number
// (double), string (std::string, cut at the first NUL) or table (JsonParser);
// otherwise raises nothing. The raise uses the current world generation.
void InvokeFromScript(std::int32_t eventId, lua_State* state, int index);

// The Lua function registered as Global.Invoke. Returns no results and never
// raises a Lua error: a rejected id raises nothing, and an exception thrown by
// a listener is written to the debug log instead of unwinding through Lua.
int GlobalInvoke(lua_State* state);
