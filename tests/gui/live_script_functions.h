#pragma once

#include <lua.hpp>

// Script functions still held in the registry after a full collection.
// Released references leave numbers behind (the free list); live ones are functions.
inline int LiveScriptFunctions(lua_State* state) {
  lua_gc(state, LUA_GCCOLLECT, 0);
  lua_gc(state, LUA_GCCOLLECT, 0);
  int functions = 0;
  lua_pushnil(state);
  while (lua_next(state, LUA_REGISTRYINDEX) != 0) {
    functions += lua_type(state, -1) == LUA_TFUNCTION ? 1 : 0;
    lua_pop(state, 1);
  }
  return functions;
}
