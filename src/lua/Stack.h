#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "lua/ClassInfo.h"
#include "lua/Errors.h"
#include "lua/Ref.h"
#include "lua/Value.h"

namespace sprout::lua {

// Raw bytes travel as Lua strings in both directions.
using Bytes = std::vector<uint8_t>;

[[noreturn]] void ThrowExpected(lua_State* L, int index, std::string_view expected);

// Names of an enumeration's members, filled by lua::Enum; shared by every machine.
template <typename E>
struct EnumNames {
  // A function-local static gives each enumeration one map, created on first use. std::less<> lets
  // find() take a string_view without building a std::string.
  static std::map<std::string, E, std::less<>>& Members() {
    static std::map<std::string, E, std::less<>> members;
    return members;
  }
};

// Types marshalled as Lua values in their own right (not as registered class objects).
template <typename T>
struct IsMarshalledValue : std::false_type {};
template <>
struct IsMarshalledValue<std::string> : std::true_type {};
template <>
struct IsMarshalledValue<std::string_view> : std::true_type {};
template <>
struct IsMarshalledValue<Value> : std::true_type {};
template <>
struct IsMarshalledValue<Ref> : std::true_type {};
// Without this entry a vector of non-byte elements would also satisfy kIsObjectClass and match the
// by-value class specialisation, making the choice ambiguous. A new container with a constrained
// Stack needs an entry too.
template <typename T, typename A>
struct IsMarshalledValue<std::vector<T, A>> : std::true_type {};
template <typename T>
struct IsMarshalledValue<std::optional<T>> : std::true_type {};
template <typename T, size_t N>
struct IsMarshalledValue<std::span<T, N>> : std::true_type {};
template <typename K, typename V, typename C, typename A>
struct IsMarshalledValue<std::map<K, V, C, A>> : std::true_type {};
template <typename K, typename V, typename H, typename E, typename A>
struct IsMarshalledValue<std::unordered_map<K, V, H, E, A>> : std::true_type {};

// Registered class types: held in userdata, by pointer or as an owned copy.
template <typename T>
inline constexpr bool kIsObjectClass = std::is_class_v<T> && !IsMarshalledValue<T>::value;

// Declared but not defined, so using a type with no specialisation fails to compile. Enable is
// where the specialisations below put their enable_if conditions.
template <typename T, typename Enable = void>
struct Stack;

template <>
struct Stack<bool> {
  static void Push(lua_State* L, bool b) { lua_pushboolean(L, b); }
  // Follows Lua truthiness and never throws: nil, false and a missing argument read as false,
  // while 0 and the empty string read as true.
  static bool Get(lua_State* L, int i) { return lua_toboolean(L, i); }
};

template <typename T>
struct Stack<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static void Push(lua_State* L, T n) { lua_pushnumber(L, lua_Number(n)); }
  static T Get(lua_State* L, int i) {
    int isNumber = 0;
    lua_Number n = lua_tonumberx(L, i, &isNumber);  // numbers, and texts that read as one
    if (!isNumber) ThrowExpected(L, i, "number");
    return static_cast<T>(n);
  }
};

// Enumerations are numbers to the scripts; a member's name is accepted in their place.
template <typename E>
struct Stack<E, std::enable_if_t<std::is_enum_v<E>>> {
  static void Push(lua_State* L, E e) { lua_pushnumber(L, lua_Number(static_cast<std::underlying_type_t<E>>(e))); }
  static E Get(lua_State* L, int i) {
    // Strings are only looked up as names, so "2" is not taken as the number 2 here, unlike in the
    // arithmetic case above.
    if (lua_type(L, i) == LUA_TSTRING) {
      auto& members = EnumNames<E>::Members();
      auto it = members.find(std::string_view(lua_tostring(L, i)));
      if (it == members.end()) throw Error(std::string("no enumeration member named '") + lua_tostring(L, i) + "'");
      return it->second;
    }
    if (lua_type(L, i) != LUA_TNUMBER) ThrowExpected(L, i, "enumeration member");
    // The number goes through the underlying type and is not matched against Members().
    return static_cast<E>(static_cast<std::underlying_type_t<E>>(lua_tonumber(L, i)));
  }
};

template <>
struct Stack<std::string> {
  static void Push(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }
  static std::string Get(lua_State* L, int i) {
    int type = lua_type(L, i);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) ThrowExpected(L, i, "string");
    size_t length = 0;
    // For a number, lua_tolstring turns the stack slot itself into a string. Taking the length
    // explicitly keeps embedded zero bytes.
    const char* s = lua_tolstring(L, i, &length);
    return std::string(s, length);
  }
};

template <>
struct Stack<std::string_view> {
  // The length is passed along because a view need not end in a zero byte.
  static void Push(lua_State* L, std::string_view s) { lua_pushlstring(L, s.data(), s.size()); }
};

template <>
struct Stack<const char*> {
  static void Push(lua_State* L, const char* s) {
    if (s) lua_pushstring(L, s);
    else lua_pushnil(L);
  }
};

template <>
struct Stack<Bytes> {
  static void Push(lua_State* L, const Bytes& b) {
    lua_pushlstring(L, reinterpret_cast<const char*>(b.data()), b.size());
  }
  static Bytes Get(lua_State* L, int i) {
    // Stricter than std::string: a number is refused instead of being turned into its decimal
    // text.
    if (lua_type(L, i) != LUA_TSTRING) ThrowExpected(L, i, "byte string");
    size_t length = 0;
    auto* s = reinterpret_cast<const uint8_t*>(lua_tolstring(L, i, &length));
    return Bytes(s, s + length);
  }
};

// A view of a Lua string's bytes, valid while the string stays on the stack (a call's arguments).
template <>
struct Stack<std::span<const uint8_t>> {
  static void Push(lua_State* L, std::span<const uint8_t> b) {
    lua_pushlstring(L, reinterpret_cast<const char*>(b.data()), b.size());
  }
  static std::span<const uint8_t> Get(lua_State* L, int i) {
    // Because only real strings pass, lua_tolstring returns the string's own bytes and leaves the
    // slot unchanged.
    if (lua_type(L, i) != LUA_TSTRING) ThrowExpected(L, i, "byte string");
    size_t length = 0;
    auto* s = reinterpret_cast<const uint8_t*>(lua_tolstring(L, i, &length));
    return {s, length};
  }
};

template <>
struct Stack<Value> {
  static void Push(lua_State* L, const Value& v) { v.Push(L); }
  static Value Get(lua_State* L, int i) { return Value::FromStack(L, i); }
};

template <>
struct Stack<Ref> {
  static void Push(lua_State* L, const Ref& r) { r.Push(L); }
  static Ref Get(lua_State* L, int i) { return Ref::FromStack(L, i); }
};

template <typename T>
struct Stack<std::optional<T>> {
  static void Push(lua_State* L, const std::optional<T>& v) {
    if (v) Stack<T>::Push(L, *v);
    else lua_pushnil(L);
  }
  static std::optional<T> Get(lua_State* L, int i) {
    // A trailing argument left out by the script counts as nullopt, just like an explicit nil.
    if (lua_isnoneornil(L, i)) return std::nullopt;
    return Stack<T>::Get(L, i);
  }
};

// Arrays are 1-based Lua tables.
template <typename T, typename A>
struct Stack<std::vector<T, A>, std::enable_if_t<!std::is_same_v<std::vector<T, A>, Bytes>>> {
  static void Push(lua_State* L, const std::vector<T, A>& items) {
    lua_createtable(L, int(items.size()), 0);
    for (size_t k = 0; k < items.size(); ++k) {
      Stack<T>::Push(L, items[k]);
      // lua_rawseti pops the element, so the table is back on top for the next round. items[0]
      // lands in slot 1.
      lua_rawseti(L, -2, int(k + 1));
    }
  }
  static std::vector<T, A> Get(lua_State* L, int i) {
    if (!lua_istable(L, i)) ThrowExpected(L, i, "table");
    // Makes a relative index absolute, because the pushes below move the top: with 5 values on the
    // stack, -1 becomes 5 and -2 becomes 4. Pseudo-indices such as the registry stay as they are.
    i = i < 0 && i > LUA_REGISTRYINDEX ? lua_gettop(L) + i + 1 : i;
    std::vector<T, A> items;
    // lua_objlen and lua_rawgeti bypass metamethods. In a table with holes the length may be any
    // border, so elements after a nil can be left out.
    size_t n = lua_objlen(L, i);
    items.reserve(n);
    for (size_t k = 1; k <= n; ++k) {
      lua_rawgeti(L, i, int(k));
      items.push_back(Stack<T>::Get(L, -1));
      lua_pop(L, 1);
    }
    return items;
  }
};

// Shared by the ordered and unordered map specialisations below, which differ only in M.
template <typename M>
struct MapStack {
  using K = typename M::key_type;
  using V = typename M::mapped_type;
  static void Push(lua_State* L, const M& map) {
    lua_createtable(L, 0, int(map.size()));
    for (const auto& [key, value] : map) {
      Stack<K>::Push(L, key);
      Stack<V>::Push(L, value);
      // Takes the key at -2 and the value at -1 and pops both, leaving the table on top.
      lua_rawset(L, -3);
    }
  }
  static M Get(lua_State* L, int i) {
    if (!lua_istable(L, i)) ThrowExpected(L, i, "table");
    // Absolute index for the same reason as in the vector case: lua_next needs the table while
    // keys and values come and go above it.
    i = i < 0 && i > LUA_REGISTRYINDEX ? lua_gettop(L) + i + 1 : i;
    M map;
    lua_pushnil(L);
    while (lua_next(L, i) != 0) {
      // emplace keeps the first entry when two Lua keys convert to the same K: with int keys, 1.2
      // and 1.7 both become 1, and the one lua_next visits first stays.
      map.emplace(Stack<K>::Get(L, -2), Stack<V>::Get(L, -1));
      // Pops only the value; lua_next needs the key left on top to find the next pair.
      lua_pop(L, 1);
    }
    return map;
  }
};
template <typename K, typename V, typename C, typename A>
struct Stack<std::map<K, V, C, A>> : MapStack<std::map<K, V, C, A>> {};
template <typename K, typename V, typename H, typename E, typename A>
struct Stack<std::unordered_map<K, V, H, E, A>> : MapStack<std::unordered_map<K, V, H, E, A>> {};

// Registered classes by pointer: engine objects by id (nil once destroyed), others borrowed.
template <typename T>
struct Stack<T*, std::enable_if_t<kIsObjectClass<T>>> {
  using Plain = std::remove_cv_t<T>;
  static void Push(lua_State* L, T* p) {
    if (!p) {
      lua_pushnil(L);
      return;
    }
    const ClassInfo* info = &InfoOf<Plain>();
    void* stored = const_cast<Plain*>(p);
    if constexpr (std::is_polymorphic_v<Plain>) {
      if (const ClassInfo* dynamic = FindClassByType(typeid(*p))) {
        info = dynamic;
        stored = dynamic_cast<void*>(const_cast<Plain*>(p));
      }
    }
    if constexpr (std::is_base_of_v<engine::Object, Plain>)
      PushEngineObject(L, info, const_cast<Plain*>(p));
    else
      PushPointer(L, info, stored);
  }
  static T* Get(lua_State* L, int i) {
    const ClassInfo* wanted = &InfoOf<Plain>();
    if (void* p = ToPointer(L, i, wanted)) return static_cast<T*>(p);
    if (lua_isnoneornil(L, i)) return nullptr;
    if (Box* box = ToBox(L, i); box && box->objectId && box->cls->IsA(wanted))
      throw Error(wanted->name + " object has been destroyed");
    ThrowExpected(L, i, wanted->name);
  }
};

// A handle class (one that owns a shared native object) names that object as its identity, so the
// scripts get one value per object.
template <typename T>
concept HasIdentity = requires(const T& t) {
  { t.Identity() } -> std::convertible_to<const void*>;
};

template <typename T>
struct IsSharedPointer : std::false_type {};
template <typename T>
struct IsSharedPointer<std::shared_ptr<T>> : std::true_type {};

// The native object a registered value stands for, or null for a plain value (a vector, a colour).
template <typename T>
const void* IdentityOf(const T& value) {
  // An empty shared_ptr also gives null, so it is boxed like a plain value.
  if constexpr (HasIdentity<T>) return value.Identity();
  else if constexpr (IsSharedPointer<T>::value) return value.get();
  else return nullptr;
}

// Registered classes by value: an owned copy in the userdata; handles of one native object share
// one script value.
template <typename T>
struct Stack<T, std::enable_if_t<kIsObjectClass<T> && !std::is_base_of_v<engine::Object, T>>> {
  static void Push(lua_State* L, const T& value) {
    const void* identity = IdentityOf(value);
    // When a box for this native object is found, it is pushed and no new copy is made. Plain
    // values have no identity and get a fresh userdata on every push.
    if (identity && PushKnownBox(L, identity, &InfoOf<T>(), true)) return;
    Box* box = NewValueBox(L, &InfoOf<T>(), sizeof(T));
    new (box->ptr) T(value);
    // Set after the copy is constructed, because it runs T's destructor on that memory.
    box->destroy = [](void* p) { static_cast<T*>(p)->~T(); };
    if (identity) RememberBox(L, identity, true);
  }
  static T Get(lua_State* L, int i) { return *NonNull(L, i); }
  // Gives the address of the object itself, so changes through it reach the script's value, while
  // Get above returns a copy. Nil passes the pointer Get as nullptr and is refused here.
  static T* NonNull(lua_State* L, int i) {
    if (T* p = Stack<T*>::Get(L, i)) return p;
    ThrowExpected(L, i, InfoOf<T>().name);
  }
};

// Pushes any marshallable value.
template <typename T>
void Push(lua_State* L, const T& value) {
  Stack<std::decay_t<T>>::Push(L, value);
}
// As a non-template, this overload is preferred for string literals and const char*; a null
// pointer becomes nil.
inline void Push(lua_State* L, const char* s) { Stack<const char*>::Push(L, s); }
template <typename T>
void Push(lua_State* L, T* p) {
  Stack<T*>::Push(L, p);
}

// Makes a round trip through the stack and leaves it as it was. An object or table comes back as a
// reference, a number or string as a plain copy.
template <typename T>
Value Value::Of(lua_State* L, const T& value) {
  lua::Push(L, value);  // qualified: Value's own Push would hide it (clang insists)
  Value v = FromStack(L, -1);
  lua_pop(L, 1);
  return v;
}

// Reads the value at `index` as T, throwing lua::Error when it is not one.
template <typename T>
T Get(lua_State* L, int index) {
  return Stack<T>::Get(L, index);
}

}  // namespace sprout::lua
