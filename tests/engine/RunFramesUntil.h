#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "engine/Loop.h"

namespace sprout::engine::testing {

// Runs frames until `done` holds, giving up after `limit` of wall time: loopback peers answer in
// real time, not in frames. Whether it held.
inline bool RunFramesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Loop::Instance().RunFrame();
    std::this_thread::yield();  // the peers' threads need turns on a small machine
  }
  return true;
}

}  // namespace sprout::engine::testing
