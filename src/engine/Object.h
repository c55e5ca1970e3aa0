#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <vector>

namespace sprout::engine {

// Base of nodes and components: a run-unique id through which scripts and callbacks hold a
// weak reference that reads as gone once the object is destroyed.
class Object {
 public:
  Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  uint64_t Id() const { return id_; }
  static Object* FindById(uint64_t id);
  static size_t LiveCount();

 private:
  uint64_t id_;
};

// A weak reference by id: Get() is null once the object is gone.
template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(T* object) : id_(object ? object->Id() : 0) {}  // NOLINT: implicit by design
  T* Get() const {
    Object* object = id_ ? Object::FindById(id_) : nullptr;
    if (!object) return nullptr;
    // Most references name an object of exactly T: no cast search then. An object part way
    // through its destruction no longer has T's type, so it falls to the cast and reads as gone.
    if (typeid(*object) == typeid(T)) return static_cast<T*>(object);
    return dynamic_cast<T*>(object);
  }
  explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const { return Get(); }
  uint64_t Id() const { return id_; }

 private:
  uint64_t id_ = 0;
};

// The objects of a list of references that are still alive, in list order.
template <typename T>
std::vector<T*> LiveObjects(const std::vector<Ref<T>>& refs) {
  std::vector<T*> live;
  for (const Ref<T>& ref : refs)
    if (T* object = ref.Get()) live.push_back(object);
  return live;
}

}  // namespace sprout::engine
