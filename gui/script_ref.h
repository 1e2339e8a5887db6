#pragma once

#include <cstdint>
#include <lua.hpp>

// A script function kept in the registry of the host's state. Released with
// its owner (an element's listener or a timeout), unless the state it
// belongs to was closed in the meantime.
class ScriptRef {
 public:
  // Takes the value on top of the stack (popping it).
  explicit ScriptRef(lua_State* state);
  ~ScriptRef();
  ScriptRef(const ScriptRef&) = delete;
  ScriptRef& operator=(const ScriptRef&) = delete;

  int Get() const { return ref_; }

 private:
  lua_State* state_;
  std::uint64_t serial_;
  int ref_;
};
