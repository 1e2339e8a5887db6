#include "gui/script_host.h"

#include <new>
#include <string>
#include <vector>

#include "core/debug_log.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "core/lua_json.h"
#include "core/script_invoke.h"
#include "gui/script_api.h"

namespace {

// The state the hooks call into; null while no host runs. Guarded by LockState().
lua_State* hookedState = nullptr;
// Counts Start calls, so a reference of a closed state is never released
// into a later state that happens to get the same address.
std::uint64_t stateSerial = 0;

ScriptServices& ServicesSlot() {
  static ScriptServices services;
  return services;
}

std::string ErrorText(lua_State* state) {
  if (const char* text = lua_tostring(state, -1)) return text;
  return std::string("(error object is a ") + luaL_typename(state, -1) + " value)";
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

  // Raised every frame by running systems: a script without the global is
  // passed over without a log line.
  EventBus::AddListener<std::string, std::string>(
      event_id::DiagnosticValue,
      [](std::string name, std::string value) {
        CallNamedGlobal("GUI_Diagnostic", std::vector<std::string>{std::move(name), std::move(value)},
                        [](lua_State* s, const std::string& text) { PushScriptText(s, text); });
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
  ScriptApi::Register(state);
  // The entry script already calls into the API, and its listeners and
  // timeouts must be releasable: the state is current from here on.
  hookedState = state;
  ++stateSerial;
  RunMainScript(state, folder / "main.lua");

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

void ScriptHost::SetServices(ScriptServices services) {
  auto lock = LockState();
  ServicesSlot() = std::move(services);
}

const ScriptServices& ScriptHost::Services() { return ServicesSlot(); }

lua_State* ScriptHost::CurrentState() { return hookedState; }

std::uint64_t ScriptHost::CurrentSerial() { return stateSerial; }

void ScriptHost::PushEvent(lua_State* state, GUI::Event event) {
  static const char* const kButtons[] = {"none", "left", "middle", "right"};
  lua_createtable(state, 0, 6);
  ScriptApi::PushElem(state, event.target);
  lua_setfield(state, -2, "Target");
  lua_pushnumber(state, event.x);
  lua_setfield(state, -2, "X");
  lua_pushnumber(state, event.y);
  lua_setfield(state, -2, "Y");
  lua_pushnumber(state, event.scrollDelta);
  lua_setfield(state, -2, "ScrollDelta");
  lua_pushstring(state, event.button >= 0 && event.button <= 3 ? kButtons[event.button] : "none");
  lua_setfield(state, -2, "Button");
  lua_pushnumber(state, event.key);
  lua_setfield(state, -2, "Key");
  lua_pushboolean(state, event.bubble);
  lua_setfield(state, -2, "Bubble");
}
