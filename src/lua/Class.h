#pragma once

#include <string>
#include <type_traits>

#include "engine/Node.h"
#include "lua/Binder.h"
#include "lua/Callback.h"
#include "lua/ClassTables.h"

namespace sprout::lua {

// Registers class T (with its registered base Base) under `name`, one member per call:
//
//   lua::Class<GameInfo>(L, "GameInfo")
//       .Method("Init", &GameInfo::Init)
//       .Property("BuildVersion", &GameInfo::BuildVersion, &GameInfo::SetBuildVersion)
//       .Field("UserId", &GameInfo::userId)
//       .ReadOnly("SaveVersion_Key", &GameInfo::SaveVersion_Key);
//
// Argument and result types are deduced; a non-const reference to a number, text or list is an
// out-parameter returned after the result. Writing a read-only member raises a Lua error.
template <typename T, typename Base = void>
class Class {
 public:
  Class(lua_State* L, std::string name) : L_(L) {
    ClassInfo& info = InfoOf<T>();
    info.name = std::move(name);
    if constexpr (!std::is_void_v<Base>) {
      static_assert(std::is_base_of_v<Base, T>, "Base must be a base class of T");
      info.base = &InfoOf<Base>();
      info.toBase = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
    }
    if constexpr (std::is_base_of_v<engine::Component, T> && std::is_default_constructible_v<T>)
      info.addComponent = [](engine::Node& node) -> engine::Component* { return node.AddComponent<T>(); };
    RememberClassType(&info);
    tables_ = ClassTables::Create(L, info);
  }
  ~Class() { tables_.Pop(L_); }
  Class(const Class&) = delete;
  Class& operator=(const Class&) = delete;

  template <typename F>
  Class& Method(const char* name, F method) {
    PushFunction(L_, Qualified(name), WithSelf<T>(method));
    tables_.AddMethod(L_, name);
    return *this;
  }

  template <typename F>
  Class& StaticMethod(const char* name, F function) {
    PushFunction(L_, Qualified(name), function);
    tables_.AddStaticMethod(L_, name);
    return *this;
  }

  // A data member; a const one is read-only.
  template <typename M, typename C>
  Class& Field(const char* name, M C::*member) {
    PushFunction(L_, Qualified(name), [member](T& self) -> const M& { return self.*member; });
    tables_.AddGetter(L_, name);
    if constexpr (!std::is_const_v<M>) {
      PushFunction(L_, Qualified(name), [member](T& self, M value) { self.*member = std::move(value); });
      tables_.AddSetter(L_, name);
    }
    return *this;
  }

  template <typename M, typename C>
  Class& ReadOnly(const char* name, M C::*member) {
    PushFunction(L_, Qualified(name), [member](T& self) -> const M& { return self.*member; });
    tables_.AddGetter(L_, name);
    return *this;
  }

  // A getter (member function or callable taking T&) and optionally a setter.
  template <typename G>
  Class& Property(const char* name, G getter) {
    PushFunction(L_, Qualified(name), WithSelf<T>(getter));
    tables_.AddGetter(L_, name);
    return *this;
  }
  template <typename G, typename S>
  Class& Property(const char* name, G getter, S setter) {
    Property(name, getter);
    PushFunction(L_, Qualified(name), WithSelf<T>(setter));
    tables_.AddSetter(L_, name);
    return *this;
  }

  // A static variable; a const one is read-only.
  template <typename V>
  Class& StaticField(const char* name, V* variable) {
    PushFunction(L_, Qualified(name), [variable]() -> const V& { return *variable; });
    tables_.AddStaticGetter(L_, name);
    if constexpr (!std::is_const_v<V>) {
      PushFunction(L_, Qualified(name), [variable](std::remove_const_t<V> value) { *variable = std::move(value); });
      tables_.AddStaticSetter(L_, name);
    }
    return *this;
  }

  template <typename G>
  Class& StaticProperty(const char* name, G getter) {
    PushFunction(L_, Qualified(name), getter);
    tables_.AddStaticGetter(L_, name);
    return *this;
  }
  template <typename G, typename S>
  Class& StaticProperty(const char* name, G getter, S setter) {
    StaticProperty(name, getter);
    PushFunction(L_, Qualified(name), setter);
    tables_.AddStaticSetter(L_, name);
    return *this;
  }

  // For value types: ClassName.New(args...) and ClassName(args...) make an owned copy.
  template <typename... A>
  Class& Constructor() {
    PushFunction(L_, Qualified("New"), [](A... args) { return T{args...}; });
    tables_.AddStaticMethod(L_, "New");
    tables_.MakeCallable(L_);
    return *this;
  }

 private:
  std::string Qualified(const char* member) const { return InfoOf<T>().name + "." + member; }

  lua_State* L_;
  ClassTables tables_;
};

// Registers an enumeration as a table of its members' names and values; values passed back from
// scripts may be numbers or member names.
template <typename E>
class Enum {
 public:
  Enum(lua_State* L, std::string name) : L_(L), name_(std::move(name)) { lua_newtable(L_); }
  ~Enum() { SetGlobalPath(L_, name_); }
  Enum(const Enum&) = delete;
  Enum& operator=(const Enum&) = delete;

  Enum& Value(const char* name, E value) {
    EnumNames<E>::Members()[name] = value;
    Stack<E>::Push(L_, value);
    lua_setfield(L_, -2, name);
    return *this;
  }

 private:
  lua_State* L_;
  std::string name_;
};

}  // namespace sprout::lua

namespace sprout::lua {

template <typename T>
struct SingletonOf {};

// The flat script name of a shared-instance holder ("Singleton_GameInfo"): a class table whose
// one member is the read-only static property `Single`, created on first read.
template <typename T>
void RegisterSingleton(lua_State* L, const std::string& flatName) {
  Class<SingletonOf<T>>(L, flatName).StaticProperty("Single", []() -> T* { return &T::Single(); });
}

}  // namespace sprout::lua
