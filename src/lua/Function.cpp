/*
 * Converts stack values to Function and Table handles and reads table fields from C++. Table::Get
 * does the lookup inside a protected call, and GetFunction filters its result.
 */
#include "lua/Function.h"

namespace sprout::lua {

Function Function::FromStack(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return {};
  if (lua_type(L, index) != LUA_TFUNCTION) ThrowExpected(L, index, "function");
  return Function(Ref::FromStack(L, index));
}

Table Table::FromStack(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return {};
  if (lua_type(L, index) != LUA_TTABLE) ThrowExpected(L, index, "table");
  return Table(Ref::FromStack(L, index));
}

Value Table::Get(const std::string& key) const {
  // Without a main thread to run on, the field reads as nil.
  lua_State* L = ref_.MainThread();
  if (!L) return {};
  int top = lua_gettop(L);
  // Read under protection: an __index metamethod may raise.
  lua_pushcfunction(L, [](lua_State* S) -> int {
    lua_gettable(S, 1);
    return 1;
  });
  ref_.Push(L);
  // The constructor taking a Ref does not check its type, so a handle may refer to something other
  // than a table.
  if (!lua_istable(L, -1)) {
    lua_settop(L, top);
    return {};
  }
  lua_pushlstring(L, key.data(), key.size());
  // A failed call has already removed the function and its arguments, so no settop is needed here.
  if (!ProtectedCall(L, 2, 1, "Table.Get")) return {};
  Value v = Value::FromStack(L, -1);
  lua_settop(L, top);
  return v;
}

Function Table::GetFunction(const std::string& key) const {
  Value v = Get(key);
  if (!v.IsReference() || v.Reference().Type() != LUA_TFUNCTION) return {};
  return Function(v.Reference());
}

}  // namespace sprout::lua
