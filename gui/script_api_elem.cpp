/*
 * Gives scripts handles on interface elements. Each "Elem" userdata stores a shared_ptr in memory
 * owned by Lua, so a script's handle keeps its element alive until __gc runs. A handle may be
 * empty: depending on the method that raises a Lua error, does nothing or gives nil, and IsNull
 * reports it. Listeners go the other way: the script function is held by a ScriptRef and called
 * back through ScriptHost. RegisterElem has to run before the first PushElem, which attaches the
 * metatable by name.
 */
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "core/text.h"
#include "gui/gui_drawing.h"
#include "gui/gui_system.h"
#include "gui/script_api.h"
#include "gui/script_api_gui.h"
#include "gui/script_host.h"
#include "gui/script_ref.h"

// Lua errors unwind with longjmp: every function below raises them only
// where no C++ object with a destructor is alive in its frame.

namespace {

using script_api::Gui;
using script_api::NoGui;
using ElementPtr = std::shared_ptr<GUI::GuiElement>;
// Registry name of the metatable. The table functions check their Elem argument against the same
// literal, so the two must stay equal.
constexpr const char* kElem = "Elem";

// The reference points into the userdata itself, so it holds only while that value stays
// reachable, here as an argument on the stack.
ElementPtr& CheckElem(lua_State* state, int index) {
  return *static_cast<ElementPtr*>(luaL_checkudata(state, index, kElem));
}

// The element of argument `index`; a Lua error for a null one.
GUI::GuiElement& CheckElement(lua_State* state, int index) {
  ElementPtr& element = CheckElem(state, index);
  // luaL_error does not return, so the dereference below never sees a null pointer.
  if (!element) luaL_error(state, "the Elem holds no element");
  return *element;
}

// A string argument; numbers are converted as Lua does. Anything else is an
// argument error.
const char* CheckText(lua_State* state, int index) {
  const int type = lua_type(state, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) luaL_argerror(state, index, "string expected");
  // A number is converted in place in its stack slot. The pointer belongs to Lua and stays valid
  // while the argument is on the stack.
  return lua_tostring(state, index);
}

int ElemLoad(lua_State* state) {
  const char* name = CheckText(state, 1);
  GUI::GuiSystem* gui = Gui();
  if (gui == nullptr) return NoGui(state);
  // The error is raised only after the try block: lua_error jumps out of the frame, and the caught
  // exception must have been destroyed by then. The message waits on the Lua stack meanwhile.
  bool failed = false;
  {
    try {
      ScriptApi::PushElem(state, gui->LoadDocument(name));
    } catch (const std::exception& error) {
      lua_pushstring(state, error.what());
      failed = true;
    }
  }
  if (failed) return lua_error(state);
  return 1;
}

int ElemGc(lua_State* state) {
  auto* element = static_cast<ElementPtr*>(luaL_checkudata(state, 1, kElem));
  element->~ElementPtr();
  // Scripts can reach __gc through __index and call it themselves. The fresh empty pointer turns
  // such a handle into a null Elem, and the collector's later run destroys an empty pointer
  // instead of releasing the element twice.
  new (element) ElementPtr();
  return 0;
}

// Two handles are equal when they hold the same element, even as separate userdata; two empty ones
// are equal as well. A value of another type gives false, not an error.
int ElemEq(lua_State* state) {
  auto* a = static_cast<ElementPtr*>(luaL_testudata(state, 1, kElem));
  auto* b = static_cast<ElementPtr*>(luaL_testudata(state, 2, kElem));
  lua_pushboolean(state, a != nullptr && b != nullptr && a->get() == b->get());
  return 1;
}

int ElemOpen(lua_State* state) {
  ElementPtr& element = CheckElem(state, 1);
  // Called only for its error on an empty handle; Open is given the shared_ptr, not the plain
  // reference.
  CheckElement(state, 1);
  GUI::GuiSystem* gui = Gui();
  if (gui == nullptr) return NoGui(state);
  gui->Open(element);
  return 0;
}

int ElemAttach(lua_State* state) {
  ElementPtr& parent = CheckElem(state, 1);
  CheckElement(state, 1);
  ElementPtr& child = CheckElem(state, 2);
  CheckElement(state, 2);
  // The refusal text goes through "%s", so a percent sign in it is not read as a format.
  if (const char* refusal = GUI::AttachRefusal(*parent, *child)) return luaL_error(state, "%s", refusal);
  GUI::Attach(parent, child);
  return 0;
}

int ElemGetElementByID(lua_State* state) {
  ElementPtr& element = CheckElem(state, 1);
  // A wrong ID type or an empty handle gives nil, but a search result is always wrapped, so a null
  // one reaches the script as an Elem whose IsNull is true.
  if (lua_type(state, 2) != LUA_TSTRING || !element) {
    lua_pushnil(state);
    return 1;
  }
  ScriptApi::PushElem(state, GUI::FindByID(element, lua_tostring(state, 2)));
  return 1;
}

int ElemGetChildren(lua_State* state) {
  GUI::GuiElement& element = CheckElement(state, 1);
  const int count = static_cast<int>(element.children.size());
  lua_createtable(state, count, 0);
  for (int i = 0; i < count; ++i) {
    ScriptApi::PushElem(state, element.children[static_cast<std::size_t>(i)]);
    // Shifts to Lua's counting: children[0] lands at index 1.
    lua_rawseti(state, -2, i + 1);
  }
  return 1;
}

// The position in the list is the event type passed to AddEventListener, so the order matters:
// "mousedown" is 0 and "keydown" is 7. An unknown name falls back to 2, "click".
int EventType(const char* name) {
  static const char* const kNames[] = {"mousedown", "mouseup", "click", "hoverin",
                                       "hoverout", "scroll", "keyup", "keydown"};
  for (int i = 0; i < 8; ++i) {
    if (std::string_view(name) == kNames[i]) return i;
  }
  return 2;
}

int ElemAddEventListener(lua_State* state) {
  GUI::GuiElement& element = CheckElement(state, 1);
  const int type = EventType(CheckText(state, 2));
  luaL_checktype(state, 3, LUA_TFUNCTION);
  // Drops extra arguments so that the function is on top, where ScriptRef takes it from.
  lua_settop(state, 3);
  // Shared, so that copies of the listener use one registry reference, released with the last
  // copy.
  auto ref = std::make_shared<ScriptRef>(state);
  element.AddEventListener(type, [ref](GUI::Event& event) {
    ScriptHost::CallRef(ref->Get(), 1, [&](lua_State* s) { ScriptHost::PushEvent(s, event); });
  });
  return 0;
}

int ElemGetText(lua_State* state) {
  GUI::GuiElement& element = CheckElement(state, 1);
  lua_pushlstring(state, element.text.data(), element.text.size());
  return 1;
}

int ElemSetText(lua_State* state) {
  ElementPtr& element = CheckElem(state, 1);
  if (lua_type(state, 2) == LUA_TSTRING && element) {
    // The explicit length keeps text with embedded NUL characters whole.
    std::size_t length = 0;
    const char* text = lua_tolstring(state, 2, &length);
    element->SetText(std::string(text, length));
  }
  return 0;
}

int ElemSetStyle(lua_State* state) {
  GUI::GuiElement& element = CheckElement(state, 1);
  luaL_checktype(state, 2, LUA_TTABLE);
  // Values are checked first, so no error is raised while the map is alive.
  lua_pushnil(state);
  while (lua_next(state, 2) != 0) {
    const int valueType = lua_type(state, -1);
    if (lua_type(state, -2) == LUA_TSTRING && valueType != LUA_TSTRING && valueType != LUA_TNUMBER) {
      return luaL_error(state, "SetStyle: the value of \"%s\" is not a string", lua_tostring(state, -2));
    }
    // Pops the value but leaves the key, which lua_next needs to find the following entry.
    lua_pop(state, 1);
  }
  {
    GUI::Declarations declarations;
    lua_pushnil(state);
    while (lua_next(state, 2) != 0) {
      // Only string keys: converting a number key in place would upset lua_next.
      if (lua_type(state, -2) == LUA_TSTRING) {
        lua_pushvalue(state, -1);  // converting a copy leaves the table's value alone
        // With the copy on top, the key sits at -3. A value of 12 is stored as "12".
        declarations[lua_tostring(state, -3)] = lua_tostring(state, -1);
        lua_pop(state, 1);
      }
      lua_pop(state, 1);
    }
    element.SetStyle(GUI::Style::FromDeclarations(declarations));
  }
  return 0;
}

int ElemIsNull(lua_State* state) {
  lua_pushboolean(state, CheckElem(state, 1) == nullptr);
  return 1;
}

int ElemSetID(lua_State* state) {
  ElementPtr& element = CheckElem(state, 1);
  if (lua_type(state, 2) == LUA_TSTRING && element) element->SetID(lua_tostring(state, 2));
  return 0;
}

int ElemMeasureText(lua_State* state) {
  GUI::GuiElement& element = CheckElement(state, 1);
  const char* text = CheckText(state, 2);
  GUI::GuiSystem* gui = Gui();
  if (gui == nullptr) return NoGui(state);
  // Without a font both sizes stay 0 and the script still gets a table.
  float width = 0, height = 0;
  {
    std::shared_ptr<platform::gfx::SpriteFont> font =
        gui->GetFont(element.computedStyle.Get(GUI::Property::Font), element.fontSize);
    if (font) {
      // The underscore makes trailing spaces count; its own width is taken off.
      const std::u16string withMark = ToWide(std::string(text) + "_");
      const platform::gfx::Rect mark = font->MeasureDrawBounds(u"_", {0, 0});
      // If "ab_" measures 30 and the drawn mark is 8 wide, the result is 22.
      width = font->MeasureString(withMark).x - static_cast<float>(mark.right - mark.left);
      height = font->MeasureString(withMark).y;
    }
  }
  lua_createtable(state, 0, 2);
  lua_pushnumber(state, width);
  lua_setfield(state, -2, "X");
  lua_pushnumber(state, height);
  lua_setfield(state, -2, "Y");
  return 1;
}

int ElemGetInnerRect(lua_State* state) {
  GUI::GuiElement& element = CheckElement(state, 1);
  const GUI::Rect& box = element.contentBox;
  lua_createtable(state, 0, 4);
  lua_pushnumber(state, box.x);
  lua_setfield(state, -2, "X");
  lua_pushnumber(state, box.y);
  lua_setfield(state, -2, "Y");
  lua_pushnumber(state, box.width);
  lua_setfield(state, -2, "Width");
  lua_pushnumber(state, box.height);
  lua_setfield(state, -2, "Height");
  return 1;
}

int ElemClearChildren(lua_State* state) {
  GUI::GuiElement& element = CheckElement(state, 1);
  // Only the list's references go; a child that a script still holds as an Elem lives on.
  element.children.clear();
  return 0;
}

}  // namespace

namespace ScriptApi {

void PushElem(lua_State* state, const std::shared_ptr<GUI::GuiElement>& element) {
  void* memory = lua_newuserdata(state, sizeof(ElementPtr));
  // The pointer is constructed before the metatable is set, so __gc can never run on raw memory.
  new (memory) ElementPtr(element);
  luaL_setmetatable(state, kElem);
}

void RegisterElem(lua_State* state) {
  static const luaL_Reg kMethods[] = {
      {"__gc", ElemGc},
      {"__eq", ElemEq},
      {"Open", ElemOpen},
      {"Attach", ElemAttach},
      {"GetElementByID", ElemGetElementByID},
      {"GetChildren", ElemGetChildren},
      {"AddEventListener", ElemAddEventListener},
      {"GetText", ElemGetText},
      {"SetText", ElemSetText},
      {"SetStyle", ElemSetStyle},
      {"IsNull", ElemIsNull},
      {"SetID", ElemSetID},
      {"MeasureText", ElemMeasureText},
      {"GetInnerRect", ElemGetInnerRect},
      {"ClearChildren", ElemClearChildren},
      {nullptr, nullptr},
  };
  luaL_newmetatable(state, kElem);
  lua_pushvalue(state, -1);
  // The metatable is its own __index, which is how elem:Open() finds the method.
  lua_setfield(state, -2, "__index");
  luaL_setfuncs(state, kMethods, 0);
  lua_pop(state, 1);
  // The global Elem is a plain function, so scripts load a document with Elem(name).
  lua_pushcclosure(state, ElemLoad, 0);
  lua_setglobal(state, "Elem");
}

void Register(lua_State* state) {
  RegisterElem(state);
  RegisterTables(state);
}

}  // namespace ScriptApi
