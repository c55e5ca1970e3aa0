#pragma once

#include <string>
#include <variant>

#include "lua/Ref.h"

namespace sprout::lua {

// Any one Lua value held on the C++ side: nil, a boolean, a number, a string, or a reference to
// a table, function or object. The "object" of calls by name and of event arguments.
class Value {
 public:
  Value() = default;
  Value(bool b) : v_(b) {}  // NOLINT: implicit by design, like the Lua values it stands for
  Value(int n) : v_(double(n)) {}  // NOLINT
  Value(double n) : v_(n) {}  // NOLINT
  Value(const char* s) : v_(std::string(s)) {}  // NOLINT
  Value(std::string s) : v_(std::move(s)) {}  // NOLINT
  Value(Ref r) : v_(std::move(r)) {}  // NOLINT

  static Value FromStack(lua_State* L, int index);
  // A C++ value (a registered object, for example) as the Lua value L would see.
  template <typename T>
  static Value Of(lua_State* L, const T& value);
  void Push(lua_State* L) const;

  bool IsNil() const;
  bool IsBoolean() const { return std::holds_alternative<bool>(v_); }
  bool IsNumber() const { return std::holds_alternative<double>(v_); }
  bool IsString() const { return std::holds_alternative<std::string>(v_); }
  bool IsReference() const { return std::holds_alternative<Ref>(v_) && !IsNil(); }

  // Lua truthiness: everything but nil and false.
  bool Truthy() const;
  // 0 for anything that is not a number.
  double Number() const { return IsNumber() ? std::get<double>(v_) : 0.0; }
  // The string, or empty for anything else.
  const std::string& String() const;
  const Ref& Reference() const;
  // A readable form for logs ("nil", "true", "3.5", "text", "table").
  std::string Describe() const;

 private:
  std::variant<std::monostate, bool, double, std::string, Ref> v_;
};

}  // namespace sprout::lua
