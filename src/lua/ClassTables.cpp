/*
 * Builds the Lua side of a registered class: a metatable for its instances and a class table for
 * static members, placed at the class's dotted global path. Create copies the base's instance
 * tables, so an instance lookup is one raw get, while static reads climb through the base's class
 * table. The copy is made once, so a base needs all its members before a derived class is created.
 * Create leaves its tables on the stack; the Add functions take the function on top and file it in
 * them by absolute index, and Pop drops them at the end.
 */
#include "lua/ClassTables.h"

#include "lua/Binder.h"

namespace sprout::lua {

static const char* const kMethods = ".methods";
static const char* const kGetters = ".getters";
static const char* const kSetters = ".setters";
static const char* const kClassTable = ".table";
static const char* const kClassInfo = ".class";
static const char* const kMembers = "__members";
static const char* const kIndex = ".index";

// Getters and setters are stored as their bound functions (userdata, where methods are Lua
// functions) and called in place: no second Lua call.
static int InstanceIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  // A method is returned as it is, and an unknown name reads as nil.
  if (lua_type(L, -1) != LUA_TUSERDATA) return 1;
  auto* getter = static_cast<detail::BoundFunction*>(lua_touserdata(L, -1));
  // The object is still at index 1, where the getter reads its self argument. Errors are raised
  // inside this call and do not come back here.
  int results = getter->callInPlace(L, getter);
  if (results > 1) lua_pop(L, results - 1);  // the first, as a Lua call for one result keeps
  return results > 0 ? 1 : 0;
}

// `getters` is an upvalue pseudo-index and `key` counts from the bottom, so the pushes below shift
// neither. A name with a getter is reported as read-only; a method name has none, so it is
// reported as not a writable member.
[[noreturn]] static void RaiseNotWritable(lua_State* L, int getters, int key, const char* className) {
  lua_pushvalue(L, key);
  lua_rawget(L, getters);
  bool readOnly = !lua_isnil(L, -1);
  PushScriptWhere(L);
  if (readOnly)
    lua_pushfstring(L, "property '%s' of %s is read-only", lua_tostring(L, key), className);
  else
    lua_pushfstring(L, "%s has no writable member '%s'", className,
                    lua_type(L, key) == LUA_TSTRING ? lua_tostring(L, key) : luaL_typename(L, key));
  lua_concat(L, 2);
  lua_error(L);
  __builtin_unreachable();
}

static int InstanceNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (lua_isnil(L, -1)) RaiseNotWritable(L, lua_upvalueindex(2), 2, lua_tostring(L, lua_upvalueindex(3)));
  auto* setter = static_cast<detail::BoundFunction*>(lua_touserdata(L, -1));
  // Turns object, key, value into object, value, so the value sits at index 2 where the setter
  // reads it.
  lua_remove(L, 2);  // the setter takes the object and the value
  setter->callInPlace(L, setter);
  return 0;
}

static int StaticIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (!lua_isnil(L, -1)) {
    // Static getters are kept as closures, so they need a real Lua call, here without arguments.
    lua_call(L, 0, 1);
    return 1;
  }
  if (lua_istable(L, lua_upvalueindex(2))) {
    lua_pushvalue(L, 2);
    // Not a raw get: the base class table's own __index then runs its static getters and goes on
    // to its base in turn.
    lua_gettable(L, lua_upvalueindex(2));
  }
  return 1;
}

static int StaticNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (!lua_isnil(L, -1)) {
    lua_pushvalue(L, 3);
    lua_call(L, 1, 0);
    return 0;
  }
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(2));
  if (!lua_isnil(L, -1)) RaiseNotWritable(L, lua_upvalueindex(2), 2, lua_tostring(L, lua_upvalueindex(3)));
  // Scripts may add their own fields to a class table.
  lua_settop(L, 3);
  // Raw, because an ordinary set of an absent key would enter this function again.
  lua_rawset(L, 1);
  return 0;
}

static int InstanceToString(lua_State* L) {
  Box* box = ToBox(L, 1);
  const char* name = box ? box->cls->name.c_str() : "object";
  if (box && box->objectId && !engine::Object::FindById(box->objectId))
    lua_pushfstring(L, "%s (destroyed)", name);
  else
    lua_pushfstring(L, "%s: %p", name, box && !box->objectId ? box->ptr : lua_touserdata(L, 1));
  return 1;
}

static int InstanceEquals(lua_State* L) {
  Box* a = ToBox(L, 1);
  Box* b = ToBox(L, 2);
  // Engine objects compare by id, others by address. A mixed pair is unequal: one side has id 0.
  bool same = a && b && (a->objectId ? a->objectId == b->objectId : a->ptr == b->ptr && !b->objectId);
  lua_pushboolean(L, same);
  return 1;
}

static int InstanceCollect(lua_State* L) {
  if (Box* box = ToBox(L, 1); box && box->destroy) {
    box->destroy(box->ptr);
    // Cleared so that a second call cannot destroy the value twice.
    box->destroy = nullptr;
  }
  return 0;
}

// A fresh table holding a copy of the base's table of the same key, or an empty one.
static void PushInherited(lua_State* L, int baseMetatable, const char* key) {
  lua_newtable(L);
  // 0 stands for no base, as it is never a valid stack index.
  if (baseMetatable == 0) return;
  lua_getfield(L, baseMetatable, key);
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    // lua_next needs the key again for its next step, so a copy of it goes into the set. With key,
    // key, value on top, the new table is at -5.
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, -5);
  }
  lua_pop(L, 1);
}

// Walks the path from the globals, creating what is absent, and leaves only the last table on the
// stack: "A.B" gets or makes A, then B inside it. A value on the way that is not a table is
// replaced by a new one.
void PushNamespace(lua_State* L, const std::string& path) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (start <= path.size()) {
    size_t dot = path.find('.', start);
    std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    lua_getfield(L, -1, part.c_str());
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushvalue(L, -1);
      lua_setfield(L, -3, part.c_str());
    }
    lua_remove(L, -2);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
}

// Takes the value off the top of the stack. For "Game.UIEventTrigger" the last dot is at 4, so the
// table is "Game" and the field "UIEventTrigger".
void SetGlobalPath(lua_State* L, const std::string& path) {
  size_t dot = path.rfind('.');
  if (dot == std::string::npos) {
    lua_setfield(L, LUA_GLOBALSINDEX, path.c_str());
    return;
  }
  PushNamespace(L, path.substr(0, dot));
  lua_insert(L, -2);
  lua_setfield(L, -2, path.substr(dot + 1).c_str());
  lua_pop(L, 1);
}

ClassTables ClassTables::Create(lua_State* L, const ClassInfo& info) {
  int baseMetatable = 0;
  if (info.base) {
    // The base's metatable stays on the stack below the new tables, because the copies read from
    // it.
    if (!PushMetatable(L, info.base)) throw Error("register " + info.base->name + " before " + info.name);
    baseMetatable = lua_gettop(L);
  }
  ClassTables t{};
  lua_newtable(L);
  t.metatable = lua_gettop(L);
  PushInherited(L, baseMetatable, kMethods);
  t.methods = lua_gettop(L);
  PushInherited(L, baseMetatable, kGetters);
  t.getters = lua_gettop(L);
  PushInherited(L, baseMetatable, kSetters);
  t.setters = lua_gettop(L);
  // Starts empty even with a base: inherited static members are found through StaticIndex.
  lua_newtable(L);
  t.classTable = lua_gettop(L);
  lua_newtable(L);
  t.staticGetters = lua_gettop(L);
  lua_newtable(L);
  t.staticSetters = lua_gettop(L);
  PushInherited(L, baseMetatable, kMembers);
  t.members = lua_gettop(L);
  PushInherited(L, baseMetatable, kIndex);
  t.index = lua_gettop(L);

  lua_pushstring(L, info.name.c_str());
  lua_setfield(L, t.metatable, "__name");
  lua_pushvalue(L, t.methods);
  lua_setfield(L, t.metatable, kMethods);
  lua_pushvalue(L, t.getters);
  lua_setfield(L, t.metatable, kGetters);
  lua_pushvalue(L, t.setters);
  lua_setfield(L, t.metatable, kSetters);
  lua_pushvalue(L, t.members);
  lua_setfield(L, t.metatable, kMembers);
  lua_pushvalue(L, t.classTable);
  lua_setfield(L, t.metatable, kClassTable);
  lua_pushvalue(L, t.index);
  lua_setfield(L, t.metatable, kIndex);
  // The closure holds the table itself, not a copy, so members added after Create are seen at
  // once. The same goes for the setters and static tables below.
  lua_pushvalue(L, t.index);
  lua_pushcclosure(L, InstanceIndex, 1);
  lua_setfield(L, t.metatable, "__index");
  lua_pushvalue(L, t.setters);
  lua_pushvalue(L, t.getters);
  lua_pushstring(L, info.name.c_str());
  lua_pushcclosure(L, InstanceNewIndex, 3);
  lua_setfield(L, t.metatable, "__newindex");
  lua_pushcfunction(L, InstanceToString);
  lua_setfield(L, t.metatable, "__tostring");
  lua_pushcfunction(L, InstanceEquals);
  lua_setfield(L, t.metatable, "__eq");
  lua_pushcfunction(L, InstanceCollect);
  lua_setfield(L, t.metatable, "__gc");

  // The class table's own metatable: static properties, the base class table, reflection.
  lua_newtable(L);
  lua_pushstring(L, info.name.c_str());
  lua_setfield(L, -2, "__name");
  lua_pushvalue(L, t.staticGetters);
  if (baseMetatable) lua_getfield(L, baseMetatable, kClassTable);
  else lua_pushnil(L);
  lua_pushcclosure(L, StaticIndex, 2);
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, t.staticSetters);
  lua_pushvalue(L, t.staticGetters);
  lua_pushstring(L, info.name.c_str());
  lua_pushcclosure(L, StaticNewIndex, 3);
  lua_setfield(L, -2, "__newindex");
  // Lets Stack<ClassRef>::Get recover the C++ class from a class table that a script passes in.
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(&info));
  lua_setfield(L, -2, kClassInfo);
  lua_pushvalue(L, t.members);
  lua_setfield(L, -2, kMembers);
  lua_setmetatable(L, t.classTable);

  // From here on PushMetatable finds the class, so it counts as registered in this machine.
  lua_pushlightuserdata(L, const_cast<ClassInfo*>(&info));
  lua_pushvalue(L, t.metatable);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, t.classTable);
  SetGlobalPath(L, info.name);

  // With the base at 5 the metatable was at 6; removing the base puts it at 5, and the stored
  // indices have to follow.
  if (baseMetatable) lua_remove(L, baseMetatable);
  if (baseMetatable) {
    // Every index moved down by one.
    for (int* i : {&t.metatable, &t.methods, &t.getters, &t.setters, &t.classTable, &t.staticGetters,
                   &t.staticSetters, &t.members, &t.index})
      --*i;
  }
  return t;
}

// Cuts the stack back to just below the metatable, the lowest of the tables, so whatever lies
// above goes too.
void ClassTables::Pop(lua_State* L) const { lua_settop(L, metatable - 1); }

// A later record for the same name replaces the earlier one, so a setter has to be added after its
// getter for the member to end as "rw".
static void Record(lua_State* L, int members, const char* name, const char* kind) {
  lua_pushstring(L, kind);
  lua_setfield(L, members, name);
}

void ClassTables::AddMethod(lua_State* L, const char* name) const {
  lua_pushvalue(L, -1);
  lua_setfield(L, methods, name);
  lua_pushvalue(L, -1);
  lua_setfield(L, index, name);
  lua_setfield(L, classTable, name);  // ClassName.Method(obj, ...) works as well
  Record(L, members, name, "method");
}

void ClassTables::AddStaticMethod(lua_State* L, const char* name) const {
  lua_setfield(L, classTable, name);
  Record(L, members, name, "static method");
}

// Keeps the bound function behind the closure on top (and pops the closure).
static void ReplaceByBoundFunction(lua_State* L) {
  // PushFunction stores the bound function's userdata as the closure's only upvalue.
  lua_getupvalue(L, -1, 1);
  lua_remove(L, -2);
}

void ClassTables::AddGetter(lua_State* L, const char* name) const {
  ReplaceByBoundFunction(L);
  lua_getfield(L, index, name);
  // In the index table only methods are Lua functions, so a method, own or inherited, keeps its
  // name on reads. An inherited getter is userdata and gets replaced. The new getter goes into
  // `getters` either way.
  bool hiddenByMethod = lua_isfunction(L, -1);
  lua_pop(L, 1);
  if (!hiddenByMethod) {
    lua_pushvalue(L, -1);
    lua_setfield(L, index, name);
  }
  lua_setfield(L, getters, name);
  Record(L, members, name, "r");
}

void ClassTables::AddSetter(lua_State* L, const char* name) const {
  ReplaceByBoundFunction(L);
  lua_setfield(L, setters, name);
  Record(L, members, name, "rw");
}

void ClassTables::AddStaticGetter(lua_State* L, const char* name) const {
  lua_setfield(L, staticGetters, name);
  Record(L, members, name, "static r");
}

void ClassTables::AddStaticSetter(lua_State* L, const char* name) const {
  lua_setfield(L, staticSetters, name);
  Record(L, members, name, "static rw");
}

// Puts __call on the class table's metatable; "New" is looked up at each call.
void ClassTables::MakeCallable(lua_State* L) const {
  lua_getmetatable(L, classTable);
  lua_pushcfunction(L, [](lua_State* S) -> int {
    lua_getfield(S, 1, "New");
    // New takes the class table's slot, so class, a, b becomes New, a, b and is called with 3 - 1
    // = 2 arguments. Afterwards the stack holds nothing but the results.
    lua_replace(S, 1);
    lua_call(S, lua_gettop(S) - 1, LUA_MULTRET);
    return lua_gettop(S);
  });
  lua_setfield(L, -2, "__call");
  lua_pop(L, 1);
}

void Stack<ClassRef>::Push(lua_State* L, ClassRef c) {
  if (!c.info || !PushMetatable(L, c.info)) {
    lua_pushnil(L);
    return;
  }
  lua_getfield(L, -1, kClassTable);
  lua_remove(L, -2);
}

ClassRef Stack<ClassRef>::Get(lua_State* L, int index) {
  if (lua_istable(L, index) && lua_getmetatable(L, index)) {
    lua_getfield(L, -1, kClassInfo);
    auto* info = static_cast<const ClassInfo*>(lua_touserdata(L, -1));
    lua_pop(L, 2);
    // A table whose metatable has no class entry gives null here and ends in the error below.
    if (info) return {info};
  }
  ThrowExpected(L, index, "class");
}

}  // namespace sprout::lua
