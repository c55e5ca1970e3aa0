/*
 * Pushes the event data onto the Lua stack, takes a value from there and pops the pushed one,
 * leaving the stack as it was. Without a manager or state, the value is empty.
 */
#include "ui/events/ScriptArgument.h"

#include "lua/Errors.h"
#include "lua/Stack.h"
#include "scripting/LuaManager.h"

namespace sprout {

lua::Value ScriptArgument(const engine::PointerEventData& eventData) {
  LuaManager* manager = LuaManager::Instance();
  lua::State* state = manager ? manager->GetLuaState() : nullptr;
  if (!state) return {};
  lua_State* L = state->L();
  try {
    lua::Push(L, eventData);
  } catch (const std::exception& e) {  // the type is not registered on this machine
    lua::ReportScriptError("pointer event", e.what());
    return {};
  }
  lua::Value value = lua::Value::FromStack(L, -1);
  lua_pop(L, 1);
  return value;
}

}  // namespace sprout
