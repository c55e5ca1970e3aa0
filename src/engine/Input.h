#pragma once

#include <set>

namespace sprout::engine {

enum class KeyCode { Escape, Return, Space, Back = Escape };

// Keys held in the current frame, as the input source (a device or a replayed script) sets them.
struct Input {
  static bool GetKey(KeyCode key) { return held().count(key) > 0; }
  static void SetKey(KeyCode key, bool down) {
    if (down) held().insert(key);
    else held().erase(key);
  }
  static void Clear() { held().clear(); }

 private:
  static std::set<KeyCode>& held() {
    static std::set<KeyCode> keys;
    return keys;
  }
};

}  // namespace sprout::engine
