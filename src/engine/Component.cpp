/*
 * Decides when a component's Awake, OnEnable and OnDisable run, and passes destruction and
 * routines on to Loop and Routines. enableSent_ pairs the callbacks: OnDisable goes out only after
 * an OnEnable.
 */
#include "engine/Component.h"

#include "engine/Loop.h"
#include "engine/Node.h"

namespace sprout::engine {

Component::~Component() { Loop::Instance().Unregister(this); }

bool Component::IsActiveAndEnabled() const { return enabled_ && !destroying_ && node_->ActiveInHierarchy(); }

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (!node_->ActiveInHierarchy() || destroying_) return;
  if (on) Activate();
  else Deactivate();
}

void Component::Activate() {
  // Awake does not depend on enabled_, so a disabled component gets it too.
  if (!awoken_) {
    awoken_ = true;
    GuardedCall("Awake", [&] { Awake(); });
  }
  // Checked after Awake, which may itself have disabled or destroyed the component.
  if (enabled_ && !enableSent_ && !destroying_ && node_->ActiveInHierarchy()) {
    // Set before the callback, so a nested Activate cannot send OnEnable twice.
    enableSent_ = true;
    RefreshTicking();
    GuardedCall("OnEnable", [&] { OnEnable(); });
  }
}

void Component::Deactivate() {
  if (!enableSent_) return;
  enableSent_ = false;
  RefreshTicking();
  GuardedCall("OnDisable", [&] { OnDisable(); });
}

void Component::Destroy() {
  if (destroying_) return;
  Loop::Instance().QueueDestroy(this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
  if (destroying_ || !node_->ActiveInHierarchy()) return RoutineHandle();
  return Routines::Instance().Start(this, std::move(routine));
}

void Component::StopAllRoutines() { Routines::Instance().StopAll(this); }

}  // namespace sprout::engine
