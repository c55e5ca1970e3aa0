#pragma once

#include <cstdint>

#include "engine/Object.h"
#include "engine/Routine.h"

namespace sprout::engine {

class Node;

// A behaviour on a node. The lifecycle: Awake when the node is first active, OnEnable, Start before
// the first frame the component takes part in, then Update / LateUpdate / FixedUpdate each frame,
// OnDisable, and OnDestroy at the end of the frame it was destroyed in. A failure thrown from any
// callback is logged as an exception and never unwinds the frame loop.
class Component : public Object {
 public:
  ~Component() override;

  Node& node() const { return *node_; }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool IsActiveAndEnabled() const;
  bool Started() const { return started_; }
  bool IsDestroying() const { return destroying_; }

  // Deferred to the end of the frame.
  void Destroy();

  RoutineHandle StartRoutine(Routine routine);
  void StopAllRoutines();

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void FixedUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationPause(bool /*paused*/) {}
  virtual void OnApplicationFocus(bool /*focused*/) {}
  virtual void OnApplicationQuit() {}

 private:
  friend class Node;
  friend class Loop;

  // Called by the node when its active-in-hierarchy state or this component's state changes.
  void Activate();
  void Deactivate();

  // Which per-frame callbacks the concrete type overrides, so the loop only calls those.
  enum Callback : uint8_t { kUpdate = 1, kLateUpdate = 2, kFixedUpdate = 4 };
  // Positions in the loop's lists (all, update, late update, fixed update, pending start); -1 when absent.
  static constexpr int kListCount = 5;

  Node* node_ = nullptr;
  uint8_t callbacks_ = 0;
  int slots_[kListCount] = {-1, -1, -1, -1, -1};
  // started, enabled and not being destroyed: the one flag the per-frame passes read.
  void RefreshTicking() { ticking_ = started_ && enableSent_ && !destroying_; }

  bool ticking_ = false;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enableSent_ = false;
  bool started_ = false;
  bool destroying_ = false;
};

// Runs one lifecycle callback, logging whatever it throws as an exception.
template <typename F>
void GuardedCall(const char* what, F&& call);

}  // namespace sprout::engine

#include "engine/GuardedCall.h"
