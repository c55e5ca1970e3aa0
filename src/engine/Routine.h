#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Object.h"

namespace sprout::engine {

class Component;
struct RoutineState;

// A per-frame routine: a coroutine started on a component, resumed by the frame loop when what it
// awaits is ready, and stopped with its component. `co_await` another Routine to run it as a child.
class Routine {
 public:
  struct promise_type {
    std::shared_ptr<RoutineState> state;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Routine& operator=(Routine&&) = delete;
  ~Routine();

  bool await_ready() const noexcept { return false; }
  bool await_suspend(Handle parent);
  void await_resume() const noexcept {}

  Handle Release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  explicit Routine(Handle handle) : handle_(handle) {}
  Handle handle_;
};

enum class RoutineWait { Ready, NextFrame, EndOfFrame, Seconds, Until, Child };

struct RoutineState {
  Routine::Handle handle;
  Ref<Component> owner;
  RoutineWait wait = RoutineWait::Ready;
  int64_t frame = 0;
  double until = 0;
  std::function<bool()> predicate;
  std::shared_ptr<RoutineState> child;
  std::weak_ptr<RoutineState> parent;
  bool running = false;
  bool stopped = false;
  bool done = false;
};

// Returned by StartRoutine; lets the caller stop the routine or ask whether it finished.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineState> state) : state_(std::move(state)) {}
  bool Done() const { return !state_ || state_->done; }
  void Stop();
  explicit operator bool() const { return state_ != nullptr; }

 private:
  std::shared_ptr<RoutineState> state_;
};

// Awaitables.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Seconds of scaled time.
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Checked once per frame in the routine phase (and at once: a true condition does not wait).
// g++ 12 may destroy a temporary awaiter of a co_await twice; the condition is therefore moved
// out (or dropped) before the awaiter's own destructor runs, so both destructions find it empty.
struct WaitUntil {
  mutable std::function<bool()> condition;
  bool await_ready() const {
    bool ready = condition();
    if (ready) condition = nullptr;
    return ready;
  }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// The scheduler the frame loop drives.
class Routines {
 public:
  static Routines& Instance();

  RoutineHandle Start(Component* owner, Routine routine);
  void StopAll(const Component* owner);
  void Stop(const std::shared_ptr<RoutineState>& state);

  void StepFramePhase();  // NextFrame, Seconds, Until and Child waits
  void StepEndOfFrame();  // EndOfFrame waits
  size_t Count() const { return states_.size(); }
  void Clear();

  // Runs a child to its first wait; true when it must be waited for.
  bool StartChild(const std::shared_ptr<RoutineState>& parent, Routine::Handle child);

 private:
  void Resume(const std::shared_ptr<RoutineState>& state);
  void Finish(const std::shared_ptr<RoutineState>& state);
  bool Ready(const RoutineState& state) const;
  void Sweep();

  std::vector<std::shared_ptr<RoutineState>> states_;
};

}  // namespace sprout::engine
