#pragma once

namespace sprout {

// One lazily created shared instance per type, kept for the whole run. Main-thread use only, so
// there is no lock.
template <typename T>
class Singleton {
 public:
  static T& Single() {
    if (!instance) instance = new T();
    return *instance;
  }

 protected:
  Singleton() = default;

 private:
  static inline T* instance = nullptr;
};

}  // namespace sprout
