/*
 * Gives the userdata of bound functions one metatable per machine, whose __gc runs the destroy
 * function kept in each userdata's head.
 */
#include "lua/Binder.h"

namespace sprout::lua::detail {

static int CollectBoundFunction(lua_State* L) {
  auto* bound = static_cast<BoundFunction*>(lua_touserdata(L, 1));
  bound->destroy(bound);
  return 0;
}

void SetBoundFunctionMetatable(lua_State* L) {
  // Only the address of `key` matters, as a registry key.
  static const char key = 0;
  lua_pushlightuserdata(L, const_cast<char*>(&key));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, CollectBoundFunction);
    lua_setfield(L, -2, "__gc");
    lua_pushlightuserdata(L, const_cast<char*>(&key));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_setmetatable(L, -2);
}

}  // namespace sprout::lua::detail
