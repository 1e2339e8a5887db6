/*
 * Keeps a Lua value alive through a registry reference for as long as the C++ object exists.
 */
#include "gui/script_ref.h"

#include "gui/script_host.h"

// luaL_ref pops the value on top of the stack.
ScriptRef::ScriptRef(lua_State* state)
    : state_(state), serial_(ScriptHost::CurrentSerial()), ref_(luaL_ref(state, LUA_REGISTRYINDEX)) {}

ScriptRef::~ScriptRef() {
  // Held across both the check and the release, so the state cannot be closed in between.
  auto lock = ScriptHost::LockState();
  if (ScriptHost::CurrentState() == state_ && ScriptHost::CurrentSerial() == serial_) {
    luaL_unref(state_, LUA_REGISTRYINDEX, ref_);
  }
}
