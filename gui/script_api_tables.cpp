/*
 * Builds the global tables Gui, Global and FS, through which scripts reach documents, timeouts,
 * bindings, assets, configuration and folders. The functions keep no state of their own: each call
 * asks ScriptHost's services, or the asset manager, for what it needs. When something is absent
 * the answer varies by function: a Lua error, nil, an empty table or no action. Callbacks handed
 * to the GUI are held by a ScriptRef and run later through ScriptHost::CallRef.
 */
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "assets/component.h"
#include "assets/entity.h"
#include "assets/manager/asset_manager.h"
#include "core/file_names.h"
#include "core/file_read.h"
#include "core/lua_json.h"
#include "core/script_invoke.h"
#include "gui/gui_system.h"
#include "gui/script_api.h"
#include "gui/script_api_gui.h"
#include "gui/script_host.h"
#include "gui/script_ref.h"
#include "world/asset_entity_manager.h"

// Lua errors unwind with longjmp: every function below raises them only
// where no C++ object with a destructor is alive in its frame.

namespace {

using script_api::Gui;
using script_api::NoGui;
using ElementPtr = std::shared_ptr<GUI::GuiElement>;

// A number argument truncated to int; a Lua error outside the int range.
int CheckInt(lua_State* state, int index) {
  const double value = luaL_checknumber(state, index);
  // The bounds are one wider than int because the cast truncates toward zero: 2147483647.5 passes
  // and becomes 2147483647, while 2147483648 is refused. Written as a negated test so that NaN,
  // which fails both comparisons, is refused too.
  if (!(value > static_cast<double>(std::numeric_limits<int>::min()) - 1.0 &&
        value < static_cast<double>(std::numeric_limits<int>::max()) + 1.0)) {
    luaL_argerror(state, index, "number out of range");
  }
  return static_cast<int>(value);
}

int GuiGetDocument(lua_State* state) {
  GUI::GuiSystem* gui = Gui();
  // With no GUI the script gets an empty Elem, not nil, so it has to test the result with IsNull.
  ScriptApi::PushElem(state, gui ? gui->GetDocument() : nullptr);
  return 1;
}

int GuiGetActiveElement(lua_State* state) {
  GUI::GuiSystem* gui = Gui();
  // Unlike GetDocument, an absent element is reported as nil.
  if (gui == nullptr || !gui->GetActiveElement()) {
    lua_pushnil(state);
  } else {
    ScriptApi::PushElem(state, gui->GetActiveElement());
  }
  return 1;
}

int GuiSetActiveElement(lua_State* state) {
  // Only the type is checked: an empty Elem is passed on to the GUI as a null pointer.
  auto& element = *static_cast<ElementPtr*>(luaL_checkudata(state, 1, "Elem"));
  GUI::GuiSystem* gui = Gui();
  if (gui == nullptr) return NoGui(state);
  gui->SetActiveElement(element);
  return 0;
}

int GuiCreateTimeout(lua_State* state) {
  const double delay = luaL_checknumber(state, 1);
  luaL_checktype(state, 2, LUA_TFUNCTION);
  GUI::GuiSystem* gui = Gui();
  if (gui == nullptr) return NoGui(state);
  // Leaves the function on top of the stack for ScriptRef, which takes it from there.
  lua_settop(state, 2);
  int id = 0;
  {
    // The block ends the local reference before Lua is called again; the callback's own copy keeps
    // the function registered.
    auto ref = std::make_shared<ScriptRef>(state);
    id = gui->CreateTimeout(delay, [ref] { ScriptHost::CallRef(ref->Get()); });
  }
  lua_pushnumber(state, id);
  return 1;
}

int GuiCancelTimeout(lua_State* state) {
  const int id = CheckInt(state, 1);
  // With no GUI the call does nothing, whereas CreateTimeout raises an error.
  if (GUI::GuiSystem* gui = Gui()) gui->CancelTimeout(id);
  return 0;
}

// t[input] = action over an action -> input map.
int PushBindings(lua_State* state, const std::map<int, int>* bindings) {
  lua_newtable(state);
  if (bindings == nullptr) return 1;
  // The map is walked by rising action, so when two actions share an input the higher one wins: 1
  // -> 65 and 2 -> 65 leave t[65] = 2.
  for (const auto& [action, input] : *bindings) {
    lua_pushinteger(state, action);  // an integer, so scripts print it as "1", not "1.0"
    lua_rawseti(state, -2, input);
  }
  return 1;
}

int GlobalGetKeyBindings(lua_State* state) { return PushBindings(state, ScriptHost::Services().keyBindings); }

int GlobalGetMouseBindings(lua_State* state) { return PushBindings(state, ScriptHost::Services().mouseBindings); }

// Appends {action = A, <field> = input} per binding, in the order of actions.
void AppendBindingRows(lua_State* state, const std::map<int, int>* bindings, const char* field) {
  if (bindings == nullptr) return;
  for (const auto& [action, input] : *bindings) {
    lua_createtable(state, 0, 2);
    lua_pushinteger(state, action);
    lua_setfield(state, -2, "action");
    lua_pushinteger(state, input);
    lua_setfield(state, -2, field);
    // The row is on top and the list below it, so the list's length plus one is the next free
    // index. This lets a second call continue the first: after two key rows, the first button row
    // becomes 3.
    lua_rawseti(state, -2, static_cast<lua_Integer>(lua_rawlen(state, -2)) + 1);
  }
}

// Every binding, keys first then mouse buttons, as a list from index 1 of
// {action = A, key = K} and {action = A, button = B}. Unlike the tables keyed
// by input, two actions on one input both appear.
int GlobalGetBindingList(lua_State* state) {
  lua_newtable(state);
  AppendBindingRows(state, ScriptHost::Services().keyBindings, "key");
  AppendBindingRows(state, ScriptHost::Services().mouseBindings, "button");
  return 1;
}

// Binds the key to the action: the action's one key becomes this key.
int GlobalSetKeyBinding(lua_State* state) {
  const int key = CheckInt(state, 1);
  const int action = CheckInt(state, 2);
  // Writes into the map the services point to. Another action already on this key keeps it.
  if (std::map<int, int>* bindings = ScriptHost::Services().keyBindings) (*bindings)[action] = key;
  return 0;
}

int GlobalGetRootDirectory(lua_State* state) {
  const std::string root = ScriptHost::Services().rootDirectory.string();
  lua_pushlstring(state, root.data(), root.size());
  return 1;
}

int GlobalGetAsset(lua_State* state) {
  const int id = CheckInt(state, 1);
  std::shared_ptr<Entity> entity;
  AssetEntityManager* manager = AssetManager::Instance()->GetGameEntityManager();
  if (manager == nullptr || !manager->GetEntity(id, entity) || !entity) {
    // The pointer is emptied before Lua is called.
    entity.reset();
    lua_pushnil(state);
    return 1;
  }
  lua_newtable(state);
  // The result maps component names to their exported data; if two components share a name, the
  // later one replaces the earlier.
  for (const auto& component : entity->GetComponents()) {
    if (!component) continue;
    ScriptHost::PushJson(state, component->Export());
    lua_setfield(state, -2, component->GetName().c_str());
  }
  return 1;
}

// Maps each entry's file name, extension included, to its content: "a.json" becomes the key
// "a.json" with the parsed value. Anything that is not a regular file, such as a subfolder,
// becomes an empty table and is not descended into.
int GlobalGetConfig(lua_State* state) {
  lua_newtable(state);
  std::error_code error;
  const std::filesystem::path folder = ScriptHost::Services().configFolder;
  // The error_code forms do not throw on file system errors: a folder that cannot be opened gives
  // an empty table, and a failure midway keeps the entries read so far.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    std::error_code kindError;
    if (it->is_regular_file(kindError)) {
      std::string text;
      ReadWholeFile(it->path(), text);
      ScriptHost::PushJson(state, JsonParser(text));
    } else {
      lua_newtable(state);
    }
    lua_setfield(state, -2, name.c_str());
  }
  return 1;
}

// A relative path below the game's root that does not climb out; empty otherwise.
std::filesystem::path InsideRoot(const char* text) {
  // An empty path stands for refusal, which the caller tests before touching the disk.
  if (!IsPathInsideFolder(text)) return {};
  return ScriptHost::Services().rootDirectory / text;
}

int FsEnumerateDirectories(lua_State* state) {
  const int type = lua_type(state, 1);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return luaL_argerror(state, 1, "string expected");
  std::size_t length = 0;
  const char* text = lua_tolstring(state, 1, &length);
  // InsideRoot takes a C string and would see only the part before a NUL, so such a name is
  // answered with nil first.
  if (std::string_view(text, length).find('\0') != std::string_view::npos) {
    lua_pushnil(state);
    return 1;
  }
  // Separates nil, for a refused path or one that is not a folder, from an empty table, for a
  // folder without subfolders.
  bool found = false;
  {
    const std::filesystem::path folder = InsideRoot(text);
    std::error_code error;
    if (!folder.empty() && std::filesystem::is_directory(folder, error)) {
      found = true;
      lua_newtable(state);
      int index = 0;
      for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        // Files are skipped before the index advances, so the numbering has no gaps.
        if (!std::filesystem::is_directory(it->path(), kindError)) continue;
        const std::string name = it->path().filename().string();
        lua_pushlstring(state, name.data(), name.size());
        // Numbering starts at 0: three subfolders get the keys 0, 1 and 2, in the order the
        // iterator yields them, which is unspecified.
        lua_rawseti(state, -2, index++);
      }
    }
  }
  if (!found) lua_pushnil(state);
  return 1;
}

// The function list must end with a null name, which stops both loops. The count only presizes the
// table.
void RegisterTable(lua_State* state, const char* name, const luaL_Reg* functions) {
  int count = 0;
  while (functions[count].name != nullptr) ++count;
  lua_createtable(state, 0, count);
  for (const luaL_Reg* f = functions; f->name != nullptr; ++f) {
    lua_pushcclosure(state, f->func, 0);
    lua_setfield(state, -2, f->name);
  }
  // Pops the table and replaces any earlier global of that name.
  lua_setglobal(state, name);
}

}  // namespace

namespace ScriptApi {

void RegisterTables(lua_State* state) {
  static const luaL_Reg kGui[] = {
      {"GetDocument", GuiGetDocument},       {"GetActiveElement", GuiGetActiveElement},
      {"SetActiveElement", GuiSetActiveElement}, {"CreateTimeout", GuiCreateTimeout},
      {"CancelTimeout", GuiCancelTimeout},   {nullptr, nullptr},
  };
  static const luaL_Reg kGlobal[] = {
      {"GetKeyBindings", GlobalGetKeyBindings},   {"SetKeyBinding", GlobalSetKeyBinding},
      {"GetMouseBindings", GlobalGetMouseBindings}, {"GetRootDirectory", GlobalGetRootDirectory},
      {"Invoke", GlobalInvoke},                   {"GetAsset", GlobalGetAsset},
      {"GetConfig", GlobalGetConfig},             {"GetBindingList", GlobalGetBindingList},
      {nullptr, nullptr},
  };
  static const luaL_Reg kFs[] = {{"EnumerateDirectories", FsEnumerateDirectories}, {nullptr, nullptr}};
  RegisterTable(state, "Gui", kGui);
  RegisterTable(state, "Global", kGlobal);
  RegisterTable(state, "FS", kFs);
}

}  // namespace ScriptApi
