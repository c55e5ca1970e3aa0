/*
 * Measures real time on a monotonic clock and puts the frame counters back to their starting
 * values.
 */
#include "engine/Time.h"

#include <chrono>

namespace sprout::engine {

// Steady, so setting the system clock does not disturb the measured time.
static const auto startClock = std::chrono::steady_clock::now();

double Time::RealtimeSinceStartup() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - startClock).count();
}

void Time::Reset() {
  deltaTime = unscaledDeltaTime = 0.0f;
  timeScale = 1.0f;
  fixedDeltaTime = 0.02f;
  time = unscaledTime = 0.0;
  frameCount = 0;
}

}  // namespace sprout::engine
