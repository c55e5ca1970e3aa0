/*
 * Drives the engine one frame at a time: time advances, pending components start, updates and
 * routines run, then queued objects are destroyed and posted work is drained. Components sit in
 * per-callback lists and remember their index in each, so leaving a list only blanks a slot. Blank
 * slots are squeezed out after destruction, when the frame's update passes are over. Destruction
 * is queued by id and carried out late in the frame, or at once by Shutdown and Reset.
 */
#include "engine/Loop.h"

#include <algorithm>
#include <thread>

#include "engine/Component.h"
#include "engine/Input.h"
#include "engine/MainThreadQueue.h"
#include "engine/Node.h"
#include "engine/Routine.h"
#include "engine/Scene.h"
#include "engine/Time.h"

namespace sprout::engine {

// Long stalls (a debugger, a blocking load) count as this much at most, so fixed steps and
// timers do not try to catch up all at once.
static constexpr double kMaximumDeltaTime = 1.0 / 3.0;
// With a step of 0.02 s, a frame of 1/3 s owes 16 steps: 8 run and the remaining backlog is
// dropped, so slow fixed steps cannot pile up from frame to frame.
static constexpr int kMaxFixedStepsPerFrame = 8;

Loop& Loop::Instance() {
  static Loop loop;
  return loop;
}

static void AddTo(std::vector<Component*>& list, Component* c, int& slot) {
  slot = int(list.size());
  list.push_back(c);
}

// Reads callbacks_, so the flags must be set before this call. Every component also enters the
// pending list and waits there for its Start.
void Loop::Register(Component* c) {
  AddTo(lists_[kAll], c, c->slots_[kAll]);
  if (c->callbacks_ & Component::kUpdate) AddTo(lists_[kUpdateList], c, c->slots_[kUpdateList]);
  if (c->callbacks_ & Component::kLateUpdate) AddTo(lists_[kLateUpdateList], c, c->slots_[kLateUpdateList]);
  if (c->callbacks_ & Component::kFixedUpdate) AddTo(lists_[kFixedUpdateList], c, c->slots_[kFixedUpdateList]);
  AddTo(lists_[kPendingStart], c, c->slots_[kPendingStart]);
}

// Slots are set to null rather than erased, because a pass may be walking the list by index. A
// negative slot means the component is not in that list.
void Loop::Unregister(Component* c) {
  for (int k = 0; k < Component::kListCount; ++k) {
    if (c->slots_[k] < 0) continue;
    lists_[k][c->slots_[k]] = nullptr;
    c->slots_[k] = -1;
    compactPending_ = true;
  }
}

// Squeezes out null slots in place and keeps the order: [A, null, B] becomes [A, B] and B's slot
// goes from 2 to 1. The write position never passes the read position.
void Loop::Compact() {
  for (int k = 0; k < Component::kListCount; ++k) {
    auto& list = lists_[k];
    size_t kept = 0;
    for (Component* c : list) {
      if (!c) continue;
      c->slots_[k] = int(kept);
      list[kept++] = c;
    }
    list.resize(kept);
  }
  compactPending_ = false;
}

template <typename F>
void Loop::ForEachLive(int list, F&& f) {
  // Components added during the pass wait for the next one.
  auto& components = lists_[list];
  size_t count = components.size();
  for (size_t i = 0; i < count; ++i) {
    // Read by index each time, since a callback may register a component and make the vector
    // reallocate, or unregister one and leave null here.
    Component* c = components[i];
    if (c && c->ticking_) f(c);
  }
}

void Loop::StartPending() {
  // A component added by another's Start also starts before its first update, so the list is
  // read by index while it grows.
  auto& pending = lists_[kPendingStart];
  for (size_t i = 0; i < pending.size(); ++i) {
    Component* c = pending[i];
    // An inactive component keeps its place in the list and is tried again on the next call.
    if (c && !c->started_ && c->IsActiveAndEnabled()) {
      // Flag and slot are settled before Start runs, so a nested pass cannot start the component
      // twice.
      c->started_ = true;
      c->RefreshTicking();
      pending[i] = nullptr;
      c->slots_[kPendingStart] = -1;
      compactPending_ = true;
      GuardedCall("Start", [&] { c->Start(); });
    }
  }
}

// A fixed frame time wins over the clock and is not capped. The first clocked frame has no
// predecessor, so it lasts 1/targetFrameRate_ (1/60 s at 60), or 0 without a target.
void Loop::AdvanceTime() {
  auto now = std::chrono::steady_clock::now();
  double dt;
  if (fixedFrameTime_ > 0) {
    dt = fixedFrameTime_;
  } else if (!clockStarted_) {
    dt = targetFrameRate_ > 0 ? 1.0 / targetFrameRate_ : 0.0;
  } else {
    dt = std::min(std::chrono::duration<double>(now - lastFrame_).count(), kMaximumDeltaTime);
  }
  clockStarted_ = true;
  lastFrame_ = now;
  Time::unscaledDeltaTime = float(dt);
  Time::deltaTime = float(dt * Time::timeScale);
  Time::unscaledTime += dt;
  Time::time += Time::deltaTime;
  // Counted before the Input hooks run, so a pointer press set by one of them carries the number
  // of the frame whose Update reads it.
  ++Time::frameCount;
}

// Works on copies of the functions, so a hook can remove itself while running. The id is looked up
// again before each call, which skips a hook that an earlier one removed.
void Loop::RunHooks(FramePhase phase) {
  // A hook may add or remove hooks; this pass runs the ones that were there when it began.
  std::vector<std::pair<int, std::function<void()>>> due;
  for (const Hook& h : hooks_)
    if (h.phase == phase) due.emplace_back(h.id, h.fn);
  for (auto& [id, fn] : due) {
    bool stillThere = std::any_of(hooks_.begin(), hooks_.end(), [id = id](const Hook& h) { return h.id == id; });
    if (stillThere) GuardedCall("frame hook", fn);
  }
}

void Loop::RunFrame() {
  auto frameStart = std::chrono::steady_clock::now();
  AdvanceTime();

  RunHooks(FramePhase::Input);

  StartPending();
  fixedAccumulator_ += Time::deltaTime;
  // The remainder below one step carries over to the next frame. A fixedDeltaTime of zero or less
  // runs no fixed steps instead of looping forever.
  for (int steps = 0; Time::fixedDeltaTime > 0 && fixedAccumulator_ >= Time::fixedDeltaTime; ++steps) {
    fixedAccumulator_ -= Time::fixedDeltaTime;
    if (steps >= kMaxFixedStepsPerFrame) {
      fixedAccumulator_ = 0;
      break;
    }
    ForEachLive(kFixedUpdateList, [](Component* c) { GuardedCall("FixedUpdate", [&] { c->FixedUpdate(); }); });
  }
  RunHooks(FramePhase::FixedUpdate);

  // Second pass: components added or activated during the fixed steps or their hooks still start
  // before this frame's Update.
  StartPending();
  ForEachLive(kUpdateList, [](Component* c) { GuardedCall("Update", [&] { c->Update(); }); });
  RunHooks(FramePhase::Update);

  Routines::Instance().StepFramePhase();
  RunHooks(FramePhase::Routines);

  ForEachLive(kLateUpdateList, [](Component* c) { GuardedCall("LateUpdate", [&] { c->LateUpdate(); }); });
  RunHooks(FramePhase::LateUpdate);

  Routines::Instance().StepEndOfFrame();
  RunHooks(FramePhase::EndOfFrame);

  // Runs after the last callbacks of the frame, so pointers to objects destroyed during the
  // updates stay usable until here.
  ProcessDestroyQueue();
  RunHooks(FramePhase::Destroy);

  MainThreadQueue::Instance().Drain();
  RunHooks(FramePhase::MainThreadPosts);

  if (!uncapped_ && targetFrameRate_ > 0) {
    // Measured from the frame's start, so work counts toward the budget: at 50 fps, 5 ms of work
    // leaves 15 ms of sleep. A late frame does not sleep, and its delay is not made up later.
    auto frameEnd = frameStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(1.0 / targetFrameRate_));
    std::this_thread::sleep_until(frameEnd);
  }
}

void Loop::RunFrames(int64_t count) {
  for (int64_t i = 0; i < count; ++i) RunFrame();
}

int64_t Loop::Run(int64_t maxFrames, const std::function<void()>& beforeShutdown) {
  int64_t frames = 0;
  // Quit is noticed only between frames, so the current frame finishes. If it was already
  // requested, no frame runs but shutdown still does.
  while (!quitRequested_ && (maxFrames < 0 || frames < maxFrames)) {
    RunFrame();
    ++frames;
  }
  if (beforeShutdown) GuardedCall("before shutdown", beforeShutdown);
  Shutdown();
  return frames;
}

int Loop::AddFrameHook(FramePhase phase, std::function<void()> hook, bool persistent) {
  int id = nextHookId_++;
  hooks_.push_back({id, phase, std::move(hook), persistent});
  return id;
}

void Loop::RemoveFrameHook(int id) {
  std::erase_if(hooks_, [id](const Hook& h) { return h.id == id; });
}

// The size is read again on each turn, so components added by a callback get the event too.
// Disabled components are included; those being destroyed are not.
void Loop::SendPause(bool paused) {
  for (size_t i = 0; i < lists_[kAll].size(); ++i)
    if (Component* c = lists_[kAll][i]; c && !c->destroying_)
      GuardedCall("OnApplicationPause", [&] { c->OnApplicationPause(paused); });
}

void Loop::SendFocus(bool focused) {
  for (size_t i = 0; i < lists_[kAll].size(); ++i)
    if (Component* c = lists_[kAll][i]; c && !c->destroying_)
      GuardedCall("OnApplicationFocus", [&] { c->OnApplicationFocus(focused); });
}

void Loop::SendQuit() {
  for (size_t i = 0; i < lists_[kAll].size(); ++i)
    if (Component* c = lists_[kAll][i]; c && !c->destroying_)
      GuardedCall("OnApplicationQuit", [&] { c->OnApplicationQuit(); });
}

void Loop::Shutdown() {
  SendQuit();
  // Destroy only queues here; the nodes go in the next call, and work still posted is drained
  // after that.
  for (Node* root : Scene::Active().Roots()) root->Destroy();
  ProcessDestroyQueue();
  MainThreadQueue::Instance().Drain();
}

// Ids are queued instead of pointers, because the object may already be gone, say along with its
// node, when the queue is processed.
void Loop::QueueDestroy(Component* component) {
  component->destroying_ = true;
  component->RefreshTicking();
  destroyQueue_.push_back(component->Id());
}

void Loop::QueueDestroy(Node* node) {
  // Marks the whole subtree, but only the top node is queued, since its children are owned by it
  // and go with it.
  node->MarkDestroying();
  destroyQueue_.push_back(node->Id());
}

void Loop::DisableTree(Node* node) {
  for (auto& c : node->Components()) {
    c->Deactivate();
    c->StopAllRoutines();
  }
  for (Node* child : node->Children()) DisableTree(child);
}

// Called after DisableTree, so the whole subtree is disabled before the first OnDestroy. Parents
// come before children, and a component that never awoke gets no call.
void Loop::DestroyCallbacks(Node* node) {
  for (size_t i = 0; i < node->Components().size(); ++i) {
    Component* c = node->Components()[i].get();
    if (c->awoken_) GuardedCall("OnDestroy", [&] { c->OnDestroy(); });
  }
  for (Node* child : node->Children()) DestroyCallbacks(child);
}

void Loop::ProcessDestroyQueue() {
  // OnDestroy may destroy more; keep going until the queue is empty.
  while (!destroyQueue_.empty()) {
    std::vector<uint64_t> batch;
    // Swapped out so that objects destroyed by callbacks land in a fresh queue, handled by the
    // next turn of the outer loop.
    batch.swap(destroyQueue_);
    for (uint64_t id : batch) {
      Object* object = Object::FindById(id);
      if (!object) continue;
      if (auto* node = dynamic_cast<Node*>(object)) {
        DisableTree(node);
        DestroyCallbacks(node);
        // Looked up again because OnDestroy may have led to the object's removal.
        if (Object::FindById(id)) node->Detach();  // the unique_ptr dies here
      } else if (auto* c = dynamic_cast<Component*>(object)) {
        c->Deactivate();
        c->StopAllRoutines();
        if (c->awoken_) GuardedCall("OnDestroy", [&] { c->OnDestroy(); });
        if (Object::FindById(id)) c->node().RemoveComponent(c);
      }
    }
  }
  if (compactPending_) Compact();
}

void Loop::Reset() {
  for (Node* root : Scene::Active().Roots()) root->Destroy();
  ProcessDestroyQueue();
  Routines::Instance().Clear();
  MainThreadQueue::Instance().Drain();
  std::erase_if(hooks_, [](const Hook& h) { return !h.persistent; });
  Input::Clear();
  quitRequested_ = false;
  // Makes the next frame use the first-frame step instead of the time elapsed since the old
  // lastFrame_.
  clockStarted_ = false;
  fixedAccumulator_ = 0;
  targetFrameRate_ = -1;
  uncapped_ = false;
  fixedFrameTime_ = 0;
  Time::Reset();
}

}  // namespace sprout::engine
