#pragma once

#include <atomic>
#include <cstdint>

namespace sprout::engine {

// Frame time as the loop advances it. Written by the main thread; atomic because worker threads
// read it too (the log prefix carries the frame number).
struct Time {
  static inline std::atomic<float> deltaTime = 0.0f;          // scaled seconds of the last frame
  static inline std::atomic<float> unscaledDeltaTime = 0.0f;  // real (or simulated) seconds of the last frame
  static inline std::atomic<float> timeScale = 1.0f;
  static inline std::atomic<float> fixedDeltaTime = 0.02f;    // scaled seconds per fixed step
  static inline std::atomic<double> time = 0.0;               // scaled seconds since start
  static inline std::atomic<double> unscaledTime = 0.0;
  static inline std::atomic<int64_t> frameCount = 0;          // frames begun so far

  static double RealtimeSinceStartup();
  static void Reset();
};

}  // namespace sprout::engine
