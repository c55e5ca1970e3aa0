/*
 * Pins Lua values in the registry so C++ code can hold them. FromStack takes a slot and stores its
 * number in a shared holder with the main thread and a token that expires with the machine.
 * Readers test the token before touching Lua, and the holder's destructor frees the slot.
 */
#include "lua/Ref.h"

#include "engine/MainThreadQueue.h"
#include "lua/State.h"

namespace sprout::lua {

struct Ref::Holder {
  lua_State* main;
  int ref;
  std::weak_ptr<void> alive;

  Holder(lua_State* m, int r, std::weak_ptr<void> a) : main(m), ref(r), alive(std::move(a)) {}
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  ~Holder() {
    // Captures copies, since the holder is gone by the time a posted release runs. The token is
    // tested inside because the machine may close before then.
    auto release = [main = main, ref = ref, alive = alive] {
      if (alive.lock()) luaL_unref(main, LUA_REGISTRYINDEX, ref);
    };
    if (engine::MainThreadQueue::Instance().IsMainThread()) release();
    else engine::MainThreadQueue::Instance().Post(release);
  }
};

Ref Ref::FromStack(lua_State* L, int index) {
  Ref r;
  if (lua_isnoneornil(L, index)) return r;
  State* state = State::From(L);
  if (!state) return r;
  lua_pushvalue(L, index);
  // luaL_ref on a coroutine still stores into the shared registry.
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  r.holder_ = std::make_shared<Holder>(state->L(), ref, state->AliveToken());
  return r;
}

lua_State* Ref::MainThread() const {
  if (!holder_ || holder_->alive.expired()) return nullptr;
  return holder_->main;
}

void Ref::Push(lua_State* L) const {
  if (!holder_ || holder_->alive.expired()) {
    lua_pushnil(L);
    return;
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, holder_->ref);
}

int Ref::Type() const {
  lua_State* L = MainThread();
  if (!L) return LUA_TNIL;
  Push(L);
  int type = lua_type(L, -1);
  lua_pop(L, 1);
  return type;
}

bool operator==(const Ref& a, const Ref& b) {
  if (a.holder_ == b.holder_) return true;
  lua_State* L = a.MainThread();
  // Separate references to one value have different slots, so the values themselves are compared,
  // and only within one machine.
  if (!L || L != b.MainThread()) return false;
  a.Push(L);
  b.Push(L);
  bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same;
}

}  // namespace sprout::lua
