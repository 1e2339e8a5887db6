#pragma once

#include <cstdint>
#include <filesystem>
#include <lua.hpp>
#include <mutex>

#include "core/json_parser.h"
#include "gui/gui_element.h"
#include "gui/script_services.h"

// Owner of the game's script state: creates it, registers the script API
// (Elem, Gui, Global, FS), runs "main.lua" and connects the menu, hint and
// script-call events to script globals. Script errors never reach the game;
// they are logged or dropped.
class ScriptHost {
 public:
  ScriptHost() = default;
  ~ScriptHost() { Close(); }
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  // Creates the state, registers the API, runs "main.lua" from `folder` (a
  // load or run error goes to the debug log and start-up goes on) and routes
  // the event hooks to this state.
  void Start(const std::filesystem::path& folder) { Start(state_, folder); }
  void Close() { Stop(state_); }
  lua_State* GetState() const { return state_; }

  // The same, for a state held by the caller.
  static void Start(lua_State*& state, const std::filesystem::path& folder);
  // Closes the state. Hooks raised afterwards find no state and do nothing.
  static void Stop(lua_State*& state);

  // What the API reaches of the game; set before Start.
  static void SetServices(ScriptServices services);
  static const ScriptServices& Services();

  // Calls a registered function with `pushArguments` pushing `count` values;
  // failures are dropped. Returns the call's status.
  template <typename Push>
  static int CallRef(int ref, int count, Push pushArguments);
  static int CallRef(int ref) {
    return CallRef(ref, 0, [](lua_State*) {});
  }

  static JsonParser LuaTableToJson(lua_State* state, int index);
  static void PushJson(lua_State* state, const JsonParser& value);
  // Pushes the table a script listener gets for an event.
  static void PushEvent(lua_State* state, GUI::Event event);

  // Serialises every use of the script state. The hooks take it because the
  // world-generation thread raises menu and progress events while the main
  // thread runs scripts; whoever calls into the state must hold it too.
  static std::unique_lock<std::recursive_mutex> LockState();
  // The running state, null when none; each Start gives a new serial.
  static lua_State* CurrentState();
  static std::uint64_t CurrentSerial();

 private:
  lua_State* state_ = nullptr;
};

template <typename Push>
int ScriptHost::CallRef(int ref, int count, Push pushArguments) {
  auto lock = LockState();
  lua_State* state = CurrentState();
  if (state == nullptr) return LUA_ERRRUN;
  const int top = lua_gettop(state);
  lua_rawgeti(state, LUA_REGISTRYINDEX, ref);
  pushArguments(state);
  const int status = lua_pcall(state, count, 0, 0);
  lua_settop(state, top);
  return status;
}
