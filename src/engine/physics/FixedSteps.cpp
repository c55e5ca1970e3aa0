#include "engine/physics/FixedSteps.h"

#include "engine/Loop.h"
#include "engine/Time.h"

namespace sprout::engine {

// As the loop caps its own fixed steps: a long stall is not caught up all at once.
static constexpr int kMaxStepsPerFrame = 8;

void FixedSteps::SetAttached(bool attached) {
  if (attached && !hookId_) {
    accumulator_ = 0.0;
    hookId_ = Loop::Instance().AddFrameHook(FramePhase::FixedUpdate, [this] { RunDue(); });
  } else if (!attached && hookId_) {
    Loop::Instance().RemoveFrameHook(hookId_);
    hookId_ = 0;
  }
}

void FixedSteps::RunDue() {
  if (Time::fixedDeltaTime <= 0) return;
  accumulator_ += Time::deltaTime;
  for (int steps = 0; accumulator_ >= Time::fixedDeltaTime; ++steps) {
    if (steps == kMaxStepsPerFrame) {
      accumulator_ = 0.0;
      break;
    }
    accumulator_ -= Time::fixedDeltaTime;
    step_();
  }
}

}  // namespace sprout::engine
