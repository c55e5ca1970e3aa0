#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/tween/Ease.h"

namespace sprout::engine {

class CanvasGroup;
class Graphic;
class Node;

// A value moving from where it is when the tween starts (after its delay) to an end value over a
// duration of scaled frame time. A tween whose target object is gone stops without completing.
class Tween {
 public:
  virtual ~Tween() = default;

  Tween& SetEase(Ease ease, float overshoot = 1.70158f) {
    ease_ = ease;
    overshoot_ = overshoot;
    return *this;
  }
  Tween& SetDelay(float seconds) {
    delay_ = seconds;
    return *this;
  }
  Tween& OnComplete(std::function<void()> done) {
    onComplete_ = std::move(done);
    return *this;
  }

  // Stops the tween. With `complete` the value jumps to its end and the completion runs;
  // without, the value stays where it is and nothing more is called.
  void Kill(bool complete = false);
  bool IsActive() const { return active_; }
  bool IsComplete() const { return complete_; }
  float Duration() const { return duration_; }
  float Elapsed() const { return elapsed_; }
  Ease GetEase() const { return ease_; }
  uint64_t TargetId() const { return targetId_; }

  // Advances by scaled seconds; false once the tween is over.
  bool Step(float dt);

 protected:
  Tween(float duration, uint64_t targetId) : duration_(duration), targetId_(targetId) {}
  virtual bool TargetAlive() const { return true; }
  // Captures the start value.
  virtual void Begin() = 0;
  // Applies eased progress (0..1, may pass 1 for back eases).
  virtual void Apply(float progress) = 0;

 private:
  void Finish();

  float duration_;
  uint64_t targetId_;
  float elapsed_ = 0;
  float delay_ = 0;
  Ease ease_ = Ease::Default;
  float overshoot_ = 1.70158f;
  bool begun_ = false;
  bool active_ = true;
  bool complete_ = false;
  std::function<void()> onComplete_;
};

using TweenHandle = std::shared_ptr<Tween>;

// Starts tweens and steps them once per frame, after the components' updates.
class Tweens {
 public:
  // A float read through `getter` and written through `setter`; `target` (optional) ends the
  // tween when it is destroyed.
  static TweenHandle To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration,
                        Object* target = nullptr);
  static TweenHandle Fade(CanvasGroup* group, float endAlpha, float duration);
  static TweenHandle Fade(Graphic* graphic, float endAlpha, float duration);
  static TweenHandle Scale(Node* node, Vector3 endScale, float duration);
  static TweenHandle Scale(Node* node, float endScale, float duration) { return Scale(node, Vector3{endScale, endScale, endScale}, duration); }

  // Kills every tween of a target; returns how many.
  static int Kill(const Object* target, bool complete = false);
  static void KillAll(bool complete = false);
  static size_t ActiveCount();
  // One step of every tween (the frame hook calls it with the scaled frame time).
  static void Step(float dt);

 private:
  static TweenHandle Add(TweenHandle tween);
};

}  // namespace sprout::engine
