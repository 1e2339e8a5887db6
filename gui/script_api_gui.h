#pragma once
// What both halves of the script API share: the running GUI system, and the
// Lua error a call raises when there is none.

#include <lua.hpp>

#include "gui/gui_system.h"
#include "gui/script_host.h"

namespace script_api {

inline GUI::GuiSystem* Gui() {
  const auto& services = ScriptHost::Services();
  return services.gui ? services.gui() : nullptr;
}

inline int NoGui(lua_State* state) { return luaL_error(state, "the GUI system is not running"); }

}  // namespace script_api
