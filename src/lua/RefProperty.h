#pragma once

#include "engine/Object.h"

namespace sprout::lua {

// A weak reference shown to scripts as a property: it reads nil once the object is gone.
template <typename C, typename T>
auto RefGetter(engine::Ref<T> C::*member) {
  return [member](C& self) { return (self.*member).Get(); };
}
template <typename C, typename T>
auto RefSetter(engine::Ref<T> C::*member) {
  return [member](C& self, T* value) { self.*member = value; };
}

}  // namespace sprout::lua
