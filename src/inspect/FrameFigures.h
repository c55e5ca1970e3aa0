#pragma once

#include <chrono>
#include <deque>
#include <nlohmann/json.hpp>

namespace sprout::inspect {

// The performance overlay's figures, a minute of them: frame time (the real
// time between frames, average and worst of each period), the allocator's heap,
// the Lua heap, and the loading screen's stage and bar while it is up. Main
// thread only.
class FrameFigures {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kPeriod{250};

  // Called once a frame. The figures of the period that just closed, or null.
  nlohmann::json Sample(Clock::time_point now);
  // The last minute's figures, oldest first.
  nlohmann::json History() const;

private:
  Clock::time_point lastFrame_{};
  Clock::time_point periodEnd_{};
  double sumMs_ = 0, worstMs_ = 0;
  int frames_ = 0;
  std::deque<nlohmann::json> history_;
};

} // namespace sprout::inspect
