#pragma once

#include <cstdint>
#include <set>

#include "engine/Math.h"
#include "engine/Time.h"

namespace sprout::engine {

enum class KeyCode { Escape, Return, Space, Back = Escape };

// Keys held in the current frame, as the input source (a device or a replayed script) sets them.
struct Input {
  static bool GetKey(KeyCode key) { return held().count(key) > 0; }
  static void SetKey(KeyCode key, bool down) {
    if (down) held().insert(key);
    else held().erase(key);
  }
  static void Clear() {
    held().clear();
    pointer() = {};
  }

  // The primary pointer (button 0: a finger or the left mouse button) as the event system sees it.
  static bool GetMouseButton(int button) { return button == 0 && pointer().down; }
  // Pressed during this frame.
  static bool GetMouseButtonDown(int button) {
    return button == 0 && pointer().down && pointer().pressedFrame == Time::frameCount;
  }
  static Vector2 mousePosition() { return pointer().position; }
  static void SetPointer(bool down, Vector2 position) {
    Pointer& p = pointer();
    if (down && !p.down) p.pressedFrame = Time::frameCount;
    p.down = down;
    p.position = position;
  }

 private:
  struct Pointer {
    bool down = false;
    Vector2 position;
    int64_t pressedFrame = -1;
  };
  static Pointer& pointer() {
    static Pointer state;
    return state;
  }
  static std::set<KeyCode>& held() {
    static std::set<KeyCode> keys;
    return keys;
  }
};

}  // namespace sprout::engine
