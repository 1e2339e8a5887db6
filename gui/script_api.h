#pragma once

#include <lua.hpp>
#include <memory>

#include "gui/gui_element.h"

// The functions scripts see: the global `Elem` with the "Elem" userdata and
// its methods, and the tables `Gui`, `Global` and `FS`.
namespace ScriptApi {

void Register(lua_State* state);
// A new "Elem" userdata holding the element (possibly null).
void PushElem(lua_State* state, const std::shared_ptr<GUI::GuiElement>& element);

// Registration of each part (script_api_elem.cpp, script_api_tables.cpp).
void RegisterElem(lua_State* state);
void RegisterTables(lua_State* state);

}  // namespace ScriptApi
