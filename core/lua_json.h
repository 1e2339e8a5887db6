#pragma once

#include <lua.hpp>
#include <string_view>

#include "core/json_parser.h"

// Conversions between script values and JsonParser values. They live in core
// so that script event invocation can use them; the script host forwards to them.

// The JsonParser form of the table at `index`: integer-keyed tables become arrays,
// string-keyed ones objects; functions, userdata and threads are left out, and so
// is a table that contains itself (directly or deeper). A value that is not a
// table gives a null (type 3). The stack is left as it was.
JsonParser LuaTableToJson(lua_State* state, int index);

// Pushes exactly one Lua value for `value`: objects and arrays become tables,
// scalars booleans, numbers or strings, and a null becomes nil.
void PushJson(lua_State* state, const JsonParser& value);

// Pushes one Lua value for a text handed over by the game: a text that opens
// with "{" or "[" is parsed as JSON; any other text, trimmed, becomes a boolean
// or a number when it is entirely one, else a string (quotes removed), keeping
// inner white space and "/" that a JSON parse would drop ("Generating Terrain").
void PushScriptText(lua_State* state, std::string_view text);
