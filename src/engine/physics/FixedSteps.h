#pragma once

#include <functional>

namespace sprout::engine {

// Runs a step once per fixed time step of scaled time, from the loop's fixed-update phase, while
// attached. A world attaches while it holds anything: a loop reset drops every hook, and by then
// the reset has destroyed every node, so the world has detached already.
class FixedSteps {
 public:
  explicit FixedSteps(std::function<void()> step) : step_(std::move(step)) {}
  FixedSteps(const FixedSteps&) = delete;
  FixedSteps& operator=(const FixedSteps&) = delete;

  void SetAttached(bool attached);

 private:
  void RunDue();

  std::function<void()> step_;
  int hookId_ = 0;
  double accumulator_ = 0.0;
};

}  // namespace sprout::engine
