/*
 * Makes a LuaJIT int64_t from two 32-bit halves, using a Lua function that is compiled on first
 * use and then kept in the registry.
 */
#include "lua/Int64.h"

#include <cstring>

#include "lua/Errors.h"

namespace sprout::lua {

namespace {

const char kMakerKey = 0;

// Both halves fit a Lua number exactly; the sum is made in 64-bit arithmetic.
constexpr const char* kMaker =
    "local ffi = require('ffi')\n"
    "return function(high, low) return ffi.cast('int64_t', high) * 4294967296LL + low end";

}  // namespace

void PushInt64(lua_State* L, int64_t value) {
  lua_pushlightuserdata(L, const_cast<char*>(&kMakerKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    if (luaL_loadbuffer(L, kMaker, std::strlen(kMaker), "=int64") != 0) throw Error("cannot build 64-bit integers");
    lua_call(L, 0, 1);
    lua_pushlightuserdata(L, const_cast<char*>(&kMakerKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  // The high half keeps the sign and the low half is unsigned: -1 splits into -1 and 4294967295,
  // and -1 * 4294967296 + 4294967295 gives -1 again.
  lua_pushnumber(L, lua_Number(value >> 32));
  lua_pushnumber(L, lua_Number(uint32_t(value & 0xffffffff)));
  lua_call(L, 2, 1);
}

}  // namespace sprout::lua
