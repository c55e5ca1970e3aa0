#pragma once

#include <functional>
#include <new>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "lua/Stack.h"

namespace sprout::lua {

// A bad argument, named by its position in the Lua call.
class ArgumentError : public Error {
 public:
  ArgumentError(int index, const std::string& message)
      : Error("bad argument #" + std::to_string(index) + " (" + message + ")") {}
};

namespace detail {

template <typename Sig>
struct Signature;
template <typename R, typename... A>
struct Signature<R(A...)> {
  using Result = R;
  using Args = std::tuple<A...>;
};

template <typename F>
struct CallableSignature : CallableSignature<decltype(&F::operator())> {};
template <typename R, typename... A>
struct CallableSignature<R (*)(A...)> : Signature<R(A...)> {};
template <typename R, typename C, typename... A>
struct CallableSignature<R (C::*)(A...) const> : Signature<R(A...)> {};
template <typename R, typename C, typename... A>
struct CallableSignature<R (C::*)(A...)> : Signature<R(A...)> {};

template <typename P>
using Plain = std::remove_cv_t<std::remove_reference_t<P>>;

// A non-const reference to a plain value (number, text, list) is an out-parameter: the script
// passes nothing for it and receives its final value as an extra result.
template <typename P>
inline constexpr bool kIsOut =
    std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>> && !kIsObjectClass<Plain<P>>;
// A reference to a registered class is the object itself, never a copy.
template <typename P>
inline constexpr bool kIsObjectRef = std::is_reference_v<P> && kIsObjectClass<Plain<P>>;
template <typename P>
inline constexpr bool kIsState = std::is_same_v<P, lua_State*>;

template <typename P>
using Storage = std::conditional_t<kIsObjectRef<P>, Plain<P>*, std::conditional_t<kIsState<P>, lua_State*, Plain<P>>>;

template <typename P>
Storage<P> Read(lua_State* L, int& index) {
  if constexpr (kIsState<P>) {
    return L;
  } else if constexpr (kIsOut<P>) {
    return Plain<P>{};
  } else {
    int at = index++;
    try {
      if constexpr (kIsObjectRef<P>) {
        if (auto* p = Stack<Plain<P>*>::Get(L, at)) return p;
        ThrowExpected(L, at, InfoOf<Plain<P>>().name);
      } else {
        return Stack<Plain<P>>::Get(L, at);
      }
    } catch (const ArgumentError&) {
      throw;
    } catch (const Error& e) {
      throw ArgumentError(at, e.what());
    }
  }
}

template <typename P>
decltype(auto) Pass(Storage<P>& stored) {
  if constexpr (kIsObjectRef<P>) return static_cast<P>(*stored);
  else if constexpr (std::is_lvalue_reference_v<P>) return static_cast<P>(stored);
  else return std::move(stored);
}

template <typename... P, size_t... I>
int PushOuts([[maybe_unused]] lua_State* L, std::tuple<Storage<P>...>& stored, std::index_sequence<I...>) {
  int count = 0;
  (
      [&] {
        if constexpr (kIsOut<std::tuple_element_t<I, std::tuple<P...>>>) {
          Push(L, std::get<I>(stored));
          ++count;
        }
      }(),
      ...);
  return count;
}

template <typename F, typename R, typename... P>
int Invoke(lua_State* L, F& f, std::tuple<P...>*) {
  [[maybe_unused]] int index = 1;
  // Braced initialisation reads the arguments left to right.
  std::tuple<Storage<P>...> stored{Read<P>(L, index)...};
  auto call = [&]<size_t... I>(std::index_sequence<I...>) -> decltype(auto) {
    return f(Pass<P>(std::get<I>(stored))...);
  };
  int results = 0;
  if constexpr (std::is_void_v<R>) {
    call(std::index_sequence_for<P...>{});
  } else {
    R result = call(std::index_sequence_for<P...>{});
    if constexpr (std::is_pointer_v<R>) Push(L, result);
    else Push(L, static_cast<const std::decay_t<R>&>(result));
    results = 1;
  }
  return results + PushOuts<P...>(L, stored, std::index_sequence_for<P...>{});
}

// The head of every bound function's userdata, the callable following it. A class's __index and
// __newindex call getters and setters in place through it, sparing a second Lua call.
struct BoundFunction {
  // Reads the arguments from stack index 1 and pushes the results.
  int (*callInPlace)(lua_State* L, BoundFunction* self);
  void (*destroy)(BoundFunction* self);
  std::string name;  // for error messages
};

template <typename F>
inline constexpr size_t kCallableOffset = (sizeof(BoundFunction) + alignof(F) - 1) / alignof(F) * alignof(F);

template <typename F>
F& CallableOf(BoundFunction* bound) {
  return *std::launder(reinterpret_cast<F*>(reinterpret_cast<char*>(bound) + kCallableOffset<F>));
}

template <typename F>
int CallInPlace(lua_State* L, BoundFunction* bound) {
  int results = -1;
  try {
    using Sig = CallableSignature<F>;
    results = Invoke<F, typename Sig::Result>(L, CallableOf<F>(bound), static_cast<typename Sig::Args*>(nullptr));
  } catch (const std::exception& e) {
    // Raised below, outside every C++ scope, so nothing is skipped by the unwinding.
    PushScriptWhere(L);
    lua_pushfstring(L, "%s: %s", bound->name.c_str(), e.what());
    lua_concat(L, 2);
  }
  if (results < 0) return lua_error(L);
  return results;
}

template <typename F>
int Trampoline(lua_State* L) {
  return CallInPlace<F>(L, static_cast<BoundFunction*>(lua_touserdata(L, lua_upvalueindex(1))));
}

template <typename F>
void DestroyBound(BoundFunction* bound) {
  CallableOf<F>(bound).~F();
  bound->~BoundFunction();
}

// Gives the userdata on top of the stack the metatable shared by every bound function.
void SetBoundFunctionMetatable(lua_State* L);

}  // namespace detail

// Pushes a Lua function that calls `f` (a function pointer or any callable), reading its
// arguments from the Lua call and returning its result, then its out-parameters. `name` appears
// in error messages.
template <typename F>
void PushFunction(lua_State* L, const std::string& name, F f) {
  void* memory = lua_newuserdata(L, detail::kCallableOffset<F> + sizeof(F));
  new (memory) detail::BoundFunction{&detail::CallInPlace<F>, &detail::DestroyBound<F>, name};
  new (static_cast<char*>(memory) + detail::kCallableOffset<F>) F(std::move(f));
  detail::SetBoundFunctionMetatable(L);
  lua_pushcclosure(L, &detail::Trampoline<F>, 1);
}

// A member function as a callable taking the object first.
template <typename T, typename R, typename C, typename... A>
auto WithSelf(R (C::*method)(A...)) {
  return [method](T& self, A... args) -> R { return (self.*method)(std::forward<A>(args)...); };
}
template <typename T, typename R, typename C, typename... A>
auto WithSelf(R (C::*method)(A...) const) {
  return [method](T& self, A... args) -> R { return (self.*method)(std::forward<A>(args)...); };
}
template <typename T, typename F>
F WithSelf(F f) {
  return f;
}

}  // namespace sprout::lua
