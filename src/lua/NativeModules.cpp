#include "lua/NativeModules.h"

#include "lua/PbModule.h"

extern "C" {
int luaopen_lpeg(lua_State* L);
int luaopen_bit(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

namespace sprout::lua {

// Runs an opener the way require would and keeps its module under `name` in package.loaded.
static void Open(lua_State* L, lua_CFunction opener, const char* name) {
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_pushcfunction(L, opener);
  lua_pushstring(L, name);
  lua_call(L, 1, 1);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

void OpenNativeModules(lua_State* L) {
  Open(L, luaopen_pb, "pb");
  Open(L, luaopen_lpeg, "lpeg");
  Open(L, luaopen_bit, "bit");
  Open(L, luaopen_socket_core, "socket.core");
  Open(L, luaopen_cjson, "cjson");
  Open(L, luaopen_cjson_safe, "cjson.safe");
  lua_settop(L, 0);
}

}  // namespace sprout::lua
