#pragma once

#include <string>

#include "lua/ClassInfo.h"
#include "lua/Stack.h"

namespace sprout::lua {

// The Lua side of one class registration, kept on the stack while a Class builder fills it:
// instance members live in the metatable's method / getter / setter tables (copied from the base
// so inherited members resolve in one lookup), static members on the class table.
struct ClassTables {
  int metatable, methods, getters, setters, classTable, staticGetters, staticSetters, members;
  // What an instance's __index looks up: the methods, and the getters no method hides.
  int index;

  // Creates both tables for `info` (its base, if any, registered before) and leaves them on the
  // stack; the class table is stored under its (dotted) global name.
  static ClassTables Create(lua_State* L, const ClassInfo& info);
  // Pops what Create pushed.
  void Pop(lua_State* L) const;

  // Stores the function on top of the stack as a member of the given kind and pops it.
  void AddMethod(lua_State* L, const char* name) const;
  void AddStaticMethod(lua_State* L, const char* name) const;
  void AddGetter(lua_State* L, const char* name) const;
  void AddSetter(lua_State* L, const char* name) const;
  void AddStaticGetter(lua_State* L, const char* name) const;
  void AddStaticSetter(lua_State* L, const char* name) const;
  // Makes the class table callable: ClassName(...) is ClassName.New(...).
  void MakeCallable(lua_State* L) const;
};

// Pushes the table at a dotted global path ("Game" or "Game.UI"), creating missing levels.
void PushNamespace(lua_State* L, const std::string& path);
// Stores the value on top of the stack at a dotted global name and pops it.
void SetGlobalPath(lua_State* L, const std::string& path);

// A class table passed from a script where a class is expected (LuaComponent.Add(UILayer, ...)).
struct ClassRef {
  const ClassInfo* info = nullptr;
};
template <>
struct IsMarshalledValue<ClassRef> : std::true_type {};
template <>
struct Stack<ClassRef> {
  static void Push(lua_State* L, ClassRef c);
  static ClassRef Get(lua_State* L, int index);
};

}  // namespace sprout::lua
