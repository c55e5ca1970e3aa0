#pragma once

#include <string>
#include <string_view>

#include "engine/MainThreadQueue.h"
#include "lua/Stack.h"

namespace sprout::lua {

// A Lua function held from C++. Calls happen on the main thread; an error inside the script is
// caught here, logged with its traceback, and reads as a nil result.
class Function {
 public:
  Function() = default;
  explicit Function(Ref ref) : ref_(std::move(ref)) {}
  // nil gives an empty Function; anything else but a function is an error.
  static Function FromStack(lua_State* L, int index);

  bool Empty() const { return ref_.Empty(); }
  explicit operator bool() const { return !Empty(); }
  const Ref& Reference() const { return ref_; }

  template <typename... A>
  Value Call(std::string_view context, const A&... args) const {
    lua_State* L = ref_.MainThread();
    if (!L) return {};
    if (!engine::MainThreadQueue::Instance().IsMainThread()) {
      ReportScriptError(context, "a Lua function was called off the main thread; call dropped");
      return {};
    }
    int top = lua_gettop(L);
    ref_.Push(L);
    try {
      (lua::Push(L, args), ...);
    } catch (const std::exception& e) {
      lua_settop(L, top);
      ReportScriptError(context, e.what());
      return {};
    }
    if (!ProtectedCall(L, int(sizeof...(A)), 1, context)) return {};
    Value result = Value::FromStack(L, -1);
    lua_settop(L, top);
    return result;
  }

  friend bool operator==(const Function& a, const Function& b) { return a.ref_ == b.ref_; }

 private:
  Ref ref_;
};

// A Lua table held from C++ (a script object bound to a component, for example).
class Table {
 public:
  Table() = default;
  explicit Table(Ref ref) : ref_(std::move(ref)) {}
  // nil gives an empty Table; anything else but a table is an error.
  static Table FromStack(lua_State* L, int index);

  bool Empty() const { return ref_.Empty() || ref_.Type() != LUA_TTABLE; }
  explicit operator bool() const { return !Empty(); }
  const Ref& Reference() const { return ref_; }

  // The field's value, nil when absent (metatables are consulted, as a script would see it).
  Value Get(const std::string& key) const;
  // The function stored under `key`, empty when it is not a function.
  Function GetFunction(const std::string& key) const;

  friend bool operator==(const Table& a, const Table& b) { return a.ref_ == b.ref_; }

 private:
  Ref ref_;
};

template <>
struct IsMarshalledValue<Function> : std::true_type {};
template <>
struct IsMarshalledValue<Table> : std::true_type {};

template <>
struct Stack<Function> {
  static void Push(lua_State* L, const Function& f) { f.Reference().Push(L); }
  static Function Get(lua_State* L, int i) { return Function::FromStack(L, i); }
};

template <>
struct Stack<Table> {
  static void Push(lua_State* L, const Table& t) { t.Reference().Push(L); }
  static Table Get(lua_State* L, int i) { return Table::FromStack(L, i); }
};

}  // namespace sprout::lua
