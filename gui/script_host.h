#pragma once

#include <filesystem>
#include <lua.hpp>
#include <mutex>

#include "core/json_parser.h"

// Owner of the game's script state: creates it, registers the script API, runs
// "main.lua" and connects the menu, hint and script-call events to script
// globals. Script errors never reach the game; they are logged or dropped.
class ScriptHost {
 public:
  // Creates the state into `state`, opens the standard libraries, registers the
  // table `Global` (with "Invoke"), loads and runs "main.lua" from `folder`
  // (a load or run error is written to the debug log and start-up goes on) and
  // then routes the event hooks to this state. The hooks are persistent event
  // listeners registered once per process.
  static void Start(lua_State*& state, const std::filesystem::path& folder);

  // Closes the state. Hooks raised afterwards find no state and do nothing.
  static void Stop(lua_State*& state);

  static JsonParser LuaTableToJson(lua_State* state, int index);
  static void PushJson(lua_State* state, const JsonParser& value);

  // Serialises every use of the script state. The hooks take it because the
  // world-generation thread raises menu and progress events while the main
  // thread runs scripts; whoever calls into the state must hold it too.
  static std::unique_lock<std::recursive_mutex> LockState();
};
