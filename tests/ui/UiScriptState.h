/*
 * Wraps a Lua state for tests: C++ hands objects in as globals, runs a script through the arrow
 * operator, then reads the script's own globals back as numbers or text. Each read leaves the Lua
 * stack as it found it.
 */
#pragma once

#include <memory>
#include <string>

#include "lua/ScriptFaces.h"
#include "lua/Stack.h"
#include "lua/State.h"
#include "scripting/scripting_lua.h"
#include "ui/ui_lua.h"

namespace sprout::testing {

// A Lua state with the engine's, the scripting bridge's and the UI's classes, as scripts see them.
class UiScriptState {
 public:
  UiScriptState() : state_(std::make_unique<lua::State>()) {
    state_->OpenStandardLibraries();
    lua::RegisterEngineLua(state_->L());
    RegisterScriptingLua(state_->L());
    RegisterUiLua(state_->L());
  }
  lua::State* operator->() const { return state_.get(); }

  template <typename T>
  void SetGlobal(const char* name, T* value) {
    lua::Push(state_->L(), value);
    lua_setglobal(state_->L(), name);
  }
  // A global that is missing or can't be converted to a number reads as 0.
  double Number(const char* global) {
    lua_getglobal(state_->L(), global);
    double v = lua_tonumber(state_->L(), -1);
    lua_pop(state_->L(), 1);
    return v;
  }
  // Lua's string test accepts numbers too, so a number comes back as text. The copy is made before
  // the pop, after which Lua may free the original.
  std::string String(const char* global) {
    lua_getglobal(state_->L(), global);
    std::string v = lua_isstring(state_->L(), -1) ? lua_tostring(state_->L(), -1) : "(not a string)";
    lua_pop(state_->L(), 1);
    return v;
  }

 private:
  std::unique_ptr<lua::State> state_;
};

}  // namespace sprout::testing
