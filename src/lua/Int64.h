#pragma once

#include <cstdint>

#include "lua/Stack.h"

namespace sprout::lua {

// A 64-bit integer that reaches the scripts exactly, as a LuaJIT int64_t value (arithmetic and
// tostring work on it; tostring ends in "LL"), where a Lua number would drop its last digits.
struct Int64 {
  int64_t value = 0;
};

void PushInt64(lua_State* L, int64_t value);

template <>
struct IsMarshalledValue<Int64> : std::true_type {};

template <>
struct Stack<Int64> {
  static void Push(lua_State* L, Int64 n) { PushInt64(L, n.value); }
};

}  // namespace sprout::lua
