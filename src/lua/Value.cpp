/*
 * Copies Lua values into a variant and back. Nil, booleans, numbers and strings are stored
 * directly, while everything else is held through a Ref, so a table keeps its identity. The
 * accessors fall back to an empty result when the value is of another kind.
 */
#include "lua/Value.h"

#include <sstream>

namespace sprout::lua {

Value Value::FromStack(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL: return {};
    case LUA_TBOOLEAN: return Value(bool(lua_toboolean(L, index)));
    case LUA_TNUMBER: return Value(double(lua_tonumber(L, index)));
    case LUA_TSTRING: {
      size_t length = 0;
      const char* s = lua_tolstring(L, index, &length);
      return Value(std::string(s, length));
    }
    default: return Value(Ref::FromStack(L, index));
  }
}

void Value::Push(lua_State* L) const {
  // The case numbers follow the order of the alternatives in v_, so reordering the variant means
  // changing them.
  switch (v_.index()) {
    case 0: lua_pushnil(L); break;
    case 1: lua_pushboolean(L, std::get<bool>(v_)); break;
    case 2: lua_pushnumber(L, std::get<double>(v_)); break;
    case 3: {
      const auto& s = std::get<std::string>(v_);
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    default: std::get<Ref>(v_).Push(L); break;
  }
}

bool Value::IsNil() const {
  if (std::holds_alternative<std::monostate>(v_)) return true;
  // A reference that has no value behind it counts as nil too.
  if (auto* r = std::get_if<Ref>(&v_)) return r->Type() == LUA_TNIL;
  return false;
}

bool Value::Truthy() const {
  if (IsBoolean()) return std::get<bool>(v_);
  return !IsNil();
}

const std::string& Value::String() const {
  // Static, because the function returns a reference that must outlive the call.
  static const std::string empty;
  return IsString() ? std::get<std::string>(v_) : empty;
}

const Ref& Value::Reference() const {
  static const Ref none;
  return std::holds_alternative<Ref>(v_) ? std::get<Ref>(v_) : none;
}

std::string Value::Describe() const {
  if (IsNil()) return "nil";
  if (IsBoolean()) return std::get<bool>(v_) ? "true" : "false";
  if (IsNumber()) {
    std::ostringstream out;
    out << std::get<double>(v_);
    return out.str();
  }
  if (IsString()) return String();
  lua_State* L = Reference().MainThread();
  return L ? lua_typename(L, Reference().Type()) : "nil";
}

}  // namespace sprout::lua
