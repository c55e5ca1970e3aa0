#pragma once

#include <cstdint>

namespace sprout::engine {

// Frame time as the loop advances it. Read anywhere on the main thread.
struct Time {
  static inline float deltaTime = 0.0f;          // scaled seconds of the last frame
  static inline float unscaledDeltaTime = 0.0f;  // real (or simulated) seconds of the last frame
  static inline float timeScale = 1.0f;
  static inline float fixedDeltaTime = 0.02f;    // scaled seconds per fixed step
  static inline double time = 0.0;               // scaled seconds since start
  static inline double unscaledTime = 0.0;
  static inline int64_t frameCount = 0;          // frames begun so far

  static double RealtimeSinceStartup();
  static void Reset();
};

}  // namespace sprout::engine
