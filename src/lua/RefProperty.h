#pragma once

#include <vector>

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

// A list of weak references shown to scripts as the list of its objects still alive.
template <typename C, typename T>
auto RefListGetter(std::vector<engine::Ref<T>> C::*member) {
  return [member](C& self) { return engine::LiveObjects(self.*member); };
}
template <typename C, typename T>
auto RefListSetter(std::vector<engine::Ref<T>> C::*member) {
  return [member](C& self, std::vector<T*> values) { (self.*member).assign(values.begin(), values.end()); };
}

}  // namespace sprout::lua
