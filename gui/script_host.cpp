#include "gui/script_host.h"

#include <new>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lua_json.h"
#include "core/script_invoke.h"

namespace {

// The state the hooks call into; null while no host runs. Guarded by LockState().
lua_State* hookedState = nullptr;

std::string ErrorText(lua_State* state) {
  if (const char* text = lua_tostring(state, -1)) return text;
  return std::string("(error object is a ") + luaL_typename(state, -1) + " value)";
}

void RegisterGlobalTable(lua_State* state) {
  lua_createtable(state, 0, 1);
  lua_pushcclosure(state, GlobalInvoke, 0);
  lua_setfield(state, -2, "Invoke");
  lua_setglobal(state, "Global");
}

void RunMainScript(lua_State* state, const std::filesystem::path& file) {
  const int top = lua_gettop(state);
  int status = luaL_loadfilex(state, file.string().c_str(), nullptr);
  if (status == LUA_OK) status = lua_pcall(state, 0, LUA_MULTRET, 0);
  if (status != LUA_OK) DebugLog(ErrorText(state));
  lua_settop(state, top);
}

// Calls one of the GUI globals with `pushArgument` pushing its `count`
// arguments; a failure is logged under the global's name.
template <typename Push>
void CallGuiGlobal(const char* global, int count, Push pushArgument) {
  auto lock = ScriptHost::LockState();
  lua_State* state = hookedState;
  if (state == nullptr) return;
  const int top = lua_gettop(state);
  lua_getglobal(state, global);
  pushArgument(state);
  if (lua_pcall(state, count, 0, 0) != LUA_OK) {
    DebugLog(std::string("error running ") + global);
    DebugLog(ErrorText(state));
  }
  lua_settop(state, top);
}

// Calls the global `name` with the values pushed by `push`; failures are dropped.
template <typename Values, typename Push>
void CallNamedGlobal(const char* name, const Values& values, Push push) {
  if (name == nullptr) return;
  auto lock = ScriptHost::LockState();
  lua_State* state = hookedState;
  if (state == nullptr) return;
  const int top = lua_gettop(state);
  if (lua_checkstack(state, static_cast<int>(values.size()) + 1)) {
    lua_getglobal(state, name);
    for (const auto& value : values) push(state, value);
    lua_pcall(state, static_cast<int>(values.size()), 0, 0);
  }
  lua_settop(state, top);
}

void RegisterHooks() {
  const std::int32_t key = EventBus::worldGeneration.load();
  EventBus::AddListener<std::string>(
      event_id::OpenMenu,
      [](std::string menu) {
        CallGuiGlobal("GUI_OpenMenu", 1, [&](lua_State* s) { lua_pushstring(s, menu.c_str()); });
      },
      key, true);
  EventBus::AddListener<std::string>(
      event_id::ShowHint,
      [](std::string hint) {
        CallGuiGlobal("GUI_ShowHint", 1, [&](lua_State* s) { lua_pushstring(s, hint.c_str()); });
      },
      key, true);
  EventBus::AddListener<>(
      event_id::HideHint, [] { CallGuiGlobal("GUI_HideHint", 0, [](lua_State*) {}); }, key, true);
  EventBus::AddListener<float>(
      event_id::HintProgress,
      [](float progress) {
        CallGuiGlobal("GUI_HintProgress", 1, [&](lua_State* s) { lua_pushnumber(s, progress); });
      },
      key, true);

  EventBus::AddListener<const char*, std::vector<std::string>>(
      event_id::CallScript,
      [](const char* name, std::vector<std::string> texts) {
        CallNamedGlobal(name, texts,
                        [](lua_State* s, const std::string& text) { PushScriptText(s, text); });
      },
      key, true);
  EventBus::AddListener<const char*, JsonParser>(
      event_id::CallScript,
      [](const char* name, JsonParser value) {
        CallNamedGlobal(name, std::vector<JsonParser>{std::move(value)}, PushJson);
      },
      key, true);
  EventBus::AddListener<const char*, std::vector<JsonParser>>(
      event_id::CallScript,
      [](const char* name, std::vector<JsonParser> values) {
        CallNamedGlobal(name, values, PushJson);
      },
      key, true);
}

}  // namespace

std::unique_lock<std::recursive_mutex> ScriptHost::LockState() {
  // Never destroyed: hooks may still be raised while the process exits.
  static auto* const mutex = new std::recursive_mutex();
  return std::unique_lock(*mutex);
}

void ScriptHost::Start(lua_State*& state, const std::filesystem::path& folder) {
  auto lock = LockState();
  state = luaL_newstate();
  if (state == nullptr) throw std::bad_alloc();
  luaL_openlibs(state);
  RegisterGlobalTable(state);
  RunMainScript(state, folder / "main.lua");

  hookedState = state;
  static std::once_flag hooksRegistered;
  std::call_once(hooksRegistered, RegisterHooks);
}

void ScriptHost::Stop(lua_State*& state) {
  if (state == nullptr) return;
  auto lock = LockState();
  if (hookedState == state) hookedState = nullptr;
  lua_close(state);
  state = nullptr;
}

JsonParser ScriptHost::LuaTableToJson(lua_State* state, int index) {
  return ::LuaTableToJson(state, index);
}

void ScriptHost::PushJson(lua_State* state, const JsonParser& value) { ::PushJson(state, value); }
