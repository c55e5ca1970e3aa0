/*
 * Turns engine callbacks into protected calls of same-named script globals, all through Beat,
 * which does nothing while no state is set.
 */
#include "lua/LuaLoop.h"

#include "engine/Time.h"
#include "lua/Errors.h"

namespace sprout::lua {

void LuaLoop::Beat(const char* function, std::optional<float> argument) {
  if (!state_) return;
  lua_State* L = state_->L();
  lua_getfield(L, LUA_GLOBALSINDEX, function);
  if (!lua_isfunction(L, -1)) {
    // Left in place, the non-function value would pile up on the stack beat after beat.
    lua_pop(L, 1);
    return;
  }
  if (argument) lua_pushnumber(L, *argument);
  ProtectedCall(L, argument ? 1 : 0, 0, function);
}

void LuaLoop::Update() { Beat("Update", engine::Time::deltaTime); }
void LuaLoop::LateUpdate() { Beat("LateUpdate", std::nullopt); }
void LuaLoop::FixedUpdate() { Beat("FixedUpdate", engine::Time::fixedDeltaTime); }

}  // namespace sprout::lua
