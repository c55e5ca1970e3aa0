/*
 * Schedules coroutines: starting one wraps it in a shared RoutineState, lists it and runs it to
 * its first wait. Each awaitable records in that state what the routine waits for, and the two
 * Step methods resume those whose wait is over. Finish destroys the coroutine and lets a waiting
 * parent go on. Finished states stay listed until Sweep or Clear, so a step can walk the list by
 * index while routines add to it.
 */
#include "engine/Routine.h"

#include <exception>
#include <string>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Time.h"

namespace sprout::engine {

void Routine::promise_type::unhandled_exception() {
  // Rethrown to learn its type. The coroutine then reaches its final suspend, so a failed child
  // counts as finished and its parent goes on.
  try {
    throw;
  } catch (const std::exception& e) {
    LogException(std::string("routine failed: ") + e.what(), "(routine)");
  } catch (...) {
    LogException("routine failed with an unknown exception", "(routine)");
  }
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

bool Routine::await_suspend(Handle parent) {
  // The scheduler takes over the child's handle. False means the child ended without waiting, and
  // the parent continues without suspending.
  return Routines::Instance().StartChild(parent.promise().state, Release());
}

void RoutineHandle::Stop() {
  if (state_) Routines::Instance().Stop(state_);
}

static RoutineState& StateOf(Routine::Handle h) { return *h.promise().state; }

void NextFrame::await_suspend(Routine::Handle h) const {
  auto& s = StateOf(h);
  s.wait = RoutineWait::NextFrame;
  s.frame = Time::frameCount;
}

void EndOfFrame::await_suspend(Routine::Handle h) const {
  auto& s = StateOf(h);
  s.wait = RoutineWait::EndOfFrame;
  s.frame = Time::frameCount;
}

void WaitSeconds::await_suspend(Routine::Handle h) const {
  auto& s = StateOf(h);
  s.wait = RoutineWait::Seconds;
  s.until = Time::time + seconds;
}

void WaitUntil::await_suspend(Routine::Handle h) const {
  auto& s = StateOf(h);
  s.wait = RoutineWait::Until;
  s.predicate = std::move(condition);
}

Routines& Routines::Instance() {
  static Routines routines;
  return routines;
}

RoutineHandle Routines::Start(Component* owner, Routine routine) {
  auto state = std::make_shared<RoutineState>();
  state->handle = routine.Release();
  state->owner = owner;
  state->handle.promise().state = state;
  states_.push_back(state);
  Resume(state);
  return RoutineHandle(state);
}

bool Routines::StartChild(const std::shared_ptr<RoutineState>& parent, Routine::Handle child) {
  auto state = std::make_shared<RoutineState>();
  state->handle = child;
  state->owner = parent->owner;
  state->parent = parent;
  child.promise().state = state;
  parent->child = state;
  parent->wait = RoutineWait::Child;
  states_.push_back(state);
  // The parent is still marked running here, so Finish does not resume it; the false result below
  // lets it go on instead.
  Resume(state);
  if (state->done) {
    parent->child.reset();
    parent->wait = RoutineWait::Ready;
    return false;
  }
  return true;
}

void Routines::Resume(const std::shared_ptr<RoutineState>& state) {
  if (state->done) return;
  // Reset before resuming, because the next co_await writes its own wait here.
  state->wait = RoutineWait::Ready;
  state->running = true;
  state->handle.resume();
  state->running = false;
  if (state->stopped || state->handle.done()) Finish(state);
}

void Routines::Finish(const std::shared_ptr<RoutineState>& state) {
  if (state->done) return;
  // Set before the child is stopped: Stop on the child climbs back to this state and must find it
  // done.
  state->done = true;
  if (state->child) Stop(state->child);
  auto handle = state->handle;
  state->handle = nullptr;
  handle.promise().state.reset();
  handle.destroy();
  // A parent waiting on this child goes on in the same pass, as if the child's body were inline.
  if (auto parent = state->parent.lock(); parent && !parent->done && parent->child == state) {
    parent->child.reset();
    if (!state->stopped && !parent->running) Resume(parent);
  }
}

void Routines::Stop(const std::shared_ptr<RoutineState>& state) {
  if (state->done) return;
  state->stopped = true;
  // A parent would wait forever for a stopped child, so the stop climbs to the outermost routine,
  // whose Finish then stops downwards.
  if (auto parent = state->parent.lock(); parent && parent->child == state) Stop(parent);
  // A coroutine that is executing cannot be destroyed; Resume finishes it once it suspends.
  if (!state->running) Finish(state);
}

void Routines::StopAll(const Component* owner) {
  for (size_t i = 0; i < states_.size(); ++i) {
    auto state = states_[i];
    if (!state->done && state->owner.Id() == owner->Id()) Stop(state);
  }
}

bool Routines::Ready(const RoutineState& s) const {
  switch (s.wait) {
    case RoutineWait::Ready: return true;
    // A routine that suspends in frame 7 is ready from frame 8, however often it is checked in
    // frame 7.
    case RoutineWait::NextFrame: return Time::frameCount > s.frame;
    case RoutineWait::Seconds: return Time::time >= s.until;
    case RoutineWait::Until: return s.predicate();
    case RoutineWait::EndOfFrame:
    case RoutineWait::Child: return false;
  }
  return false;
}

void Routines::StepFramePhase() {
  // Fixed up front: routines started during this pass have already run to their first wait and are
  // first checked in the next one.
  size_t count = states_.size();
  for (size_t i = 0; i < count; ++i) {
    auto state = states_[i];
    if (state->done || state->running) continue;
    Component* owner = state->owner.Get();
    // An inactive owner ends the routine for good rather than pausing it.
    if (!owner || !owner->node().ActiveInHierarchy()) {
      Stop(state);
      continue;
    }
    bool ready = false;
    try {
      ready = Ready(*state);
    } catch (const std::exception& e) {
      LogException(std::string("routine condition failed: ") + e.what(), "(routine)");
      Stop(state);
      continue;
    }
    if (ready) Resume(state);
  }
  Sweep();
}

void Routines::StepEndOfFrame() {
  size_t count = states_.size();
  for (size_t i = 0; i < count; ++i) {
    auto state = states_[i];
    if (state->done || state->running || state->wait != RoutineWait::EndOfFrame) continue;
    if (!state->owner.Get()) {
      Stop(state);
      continue;
    }
    Resume(state);
  }
  Sweep();
}

void Routines::Sweep() {
  std::erase_if(states_, [](const auto& s) { return s->done; });
}

void Routines::Clear() {
  for (size_t i = 0; i < states_.size(); ++i) Stop(states_[i]);
  states_.clear();
}

}  // namespace sprout::engine
