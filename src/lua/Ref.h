#pragma once

#include <memory>

#include "lua/Lua.h"

namespace sprout::lua {

class State;

// A registry reference to a Lua value. Copies share one reference, released exactly once when the
// last copy goes, on the main thread (a release from another thread is posted there). Once its
// machine is closed a reference reads as nil.
class Ref {
 public:
  Ref() = default;
  // References the value at `index` of L's stack; a nil value gives an empty reference.
  static Ref FromStack(lua_State* L, int index);

  bool Empty() const { return !holder_; }
  explicit operator bool() const { return !Empty(); }
  // The value's Lua type, LUA_TNIL when empty or when the machine is gone.
  int Type() const;
  // Pushes the value onto L (nil when empty or gone); L must share the referenced machine.
  void Push(lua_State* L) const;
  // The machine's main thread, or null once it is closed.
  lua_State* MainThread() const;

  // Both reference the same Lua value (raw equality).
  friend bool operator==(const Ref& a, const Ref& b);

 private:
  struct Holder;
  std::shared_ptr<Holder> holder_;
};

}  // namespace sprout::lua
