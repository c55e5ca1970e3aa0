/*
 * Holds one callable that is either native code or a script function, and decides at call time how
 * to run it. Copies share one immutable state object, so passing a callback around is cheap and
 * keeps equality. The Stack specialisations move callbacks and std::function values between C++
 * and Lua, unwrapping a script function instead of wrapping it again, so a function that goes in
 * and comes back out is the same Lua value.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "lua/Binder.h"
#include "lua/Function.h"

namespace sprout::lua {

template <typename Sig>
class Callback;

// A callback the framework invokes: either native code or a script function. A script function
// runs on the main thread only; a call from another thread is posted there (void callbacks) or
// refused. Two callbacks made from the same script function compare equal, so a script can
// remove what it added.
template <typename R, typename... A>
class Callback<R(A...)> {
 public:
  Callback() = default;
  template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<R, F, A...> &&
                                                    !std::is_same_v<std::decay_t<F>, Callback>>>
  Callback(F native)  // NOLINT: implicit, like std::function
      : impl_(std::make_shared<Impl>(Impl{std::function<R(A...)>(std::move(native)), {}})) {}

  // A null script function gives an empty callback, so the bool test reflects what the script
  // passed.
  static Callback FromScript(Function script) {
    Callback c;
    if (script) c.impl_ = std::make_shared<Impl>(Impl{{}, std::move(script)});
    return c;
  }

  explicit operator bool() const { return impl_ != nullptr; }
  // The script function behind this callback, or null for native ones.
  const Function* Script() const { return impl_ && impl_->script ? &impl_->script : nullptr; }

  R operator()(A... args) const {
    if (!impl_) {
      if constexpr (std::is_void_v<R>) return;
      else return R{};
    }
    if (!impl_->script) return impl_->native(std::forward<A>(args)...);
    if (!engine::MainThreadQueue::Instance().IsMainThread()) {
      if constexpr (std::is_void_v<R>) {
        // The task owns a copy of the callback and decayed copies of the arguments, since the
        // caller's references may be gone when it runs. Anything the script writes to an argument
        // therefore never reaches the caller.
        engine::MainThreadQueue::Instance().Post(
            [self = *this, copies = std::make_tuple(std::decay_t<A>(args)...)]() mutable {
              std::apply([&](auto&... a) { self(a...); }, copies);
            });
        return;
      } else {
        ReportScriptError("callback", "a script callback with a result was called off the main thread");
        return R{};
      }
    }
    Value result = impl_->script.Call("callback", args...);
    if constexpr (!std::is_void_v<R>) return Convert(result);
  }

  friend bool operator==(const Callback& a, const Callback& b) {
    // Covers two empty callbacks as well as copies. Native callables can't be compared, so
    // wrapping the same lambda twice gives unequal callbacks.
    if (a.impl_ == b.impl_) return true;
    return a.Script() && b.Script() && *a.Script() == *b.Script();
  }

 private:
  // One of the two members is filled, and a non-null script selects the script path.
  struct Impl {
    std::function<R(A...)> native;
    Function script;
  };

  R Convert(const Value& result) const {
    lua_State* L = impl_->script.Reference().MainThread();
    if (!L) return R{};
    result.Push(L);
    try {
      // Read while the value is still on the stack; success and failure each pop it once, leaving
      // the stack balanced.
      R r = Stack<std::decay_t<R>>::Get(L, -1);
      lua_pop(L, 1);
      return r;
    } catch (const std::exception& e) {
      lua_pop(L, 1);
      ReportScriptError("callback result", e.what());
      return R{};
    }
  }

  std::shared_ptr<const Impl> impl_;
};

template <typename Sig>
struct IsMarshalledValue<Callback<Sig>> : std::true_type {};
template <typename Sig>
struct IsMarshalledValue<std::function<Sig>> : std::true_type {};

template <typename R, typename... A>
struct Stack<Callback<R(A...)>> {
  static void Push(lua_State* L, const Callback<R(A...)>& c) {
    if (!c) lua_pushnil(L);
    else if (const Function* script = c.Script()) script->Reference().Push(L);
    else PushFunction(L, "callback", [c](A... args) -> R { return c(std::forward<A>(args)...); });
  }
  static Callback<R(A...)> Get(lua_State* L, int i) {
    return Callback<R(A...)>::FromScript(Function::FromStack(L, i));
  }
};

template <typename R, typename... A>
struct Stack<std::function<R(A...)>> {
  static void Push(lua_State* L, const std::function<R(A...)>& f) {
    // Get below stores a Callback inside the std::function, so looking for that target recovers
    // the original script function.
    if (auto* c = f.template target<Callback<R(A...)>>()) Stack<Callback<R(A...)>>::Push(L, *c);
    else if (f) Stack<Callback<R(A...)>>::Push(L, Callback<R(A...)>(f));
    else lua_pushnil(L);
  }
  static std::function<R(A...)> Get(lua_State* L, int i) {
    auto c = Stack<Callback<R(A...)>>::Get(L, i);
    // Without this test, nil would become a std::function that wraps an empty Callback and tests
    // as true.
    if (!c) return {};
    return c;
  }
};

}  // namespace sprout::lua
