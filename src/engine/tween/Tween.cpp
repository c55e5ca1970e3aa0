/*
 * Runs tweens from a single shared list. The Tweens factories wrap a target in a Tween subclass
 * and add it to the list, and a frame hook steps the list once per frame. A step uses up the
 * delay, captures the start value through Begin, then applies eased progress until the duration is
 * reached and Finish runs the completion. Subclasses supply just the reading and writing of the
 * value.
 */
#include "engine/tween/Tween.h"

#include <algorithm>

#include "engine/GuardedCall.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Graphic.h"

namespace sprout::engine {

void Tween::Kill(bool complete) {
  if (!active_) return;
  if (complete) {
    // A tween killed during its delay has no start value yet, so it is captured before the jump to
    // the end. Begin and Apply may dereference the target, hence the check before each.
    if (!begun_ && TargetAlive()) Begin();
    begun_ = true;
    if (TargetAlive()) Apply(1);
    Finish();
    return;
  }
  active_ = false;
}

void Tween::Finish() {
  // Both flags are set before the callback runs, so a completion that kills its own tween finds it
  // inactive and does not come back here.
  active_ = false;
  complete_ = true;
  if (onComplete_) {
    // Moved out first, so the callback can run only once and what it holds is released on return.
    auto done = std::move(onComplete_);
    GuardedCall("tween completion", done);
  }
}

bool Tween::Step(float dt) {
  if (!active_) return false;
  if (!TargetAlive()) {
    active_ = false;
    return false;
  }
  // Time left over from the delay goes to the value: with 0.1 s of delay and a step of 0.25 s, the
  // tween advances by 0.15 s in this same step.
  if (delay_ > 0) {
    delay_ -= dt;
    if (delay_ > 0) return true;
    dt = -delay_;
    delay_ = 0;
  }
  if (!begun_) {
    Begin();
    begun_ = true;
  }
  elapsed_ = std::min(elapsed_ + dt, duration_);
  // A duration of zero counts as finished, which also avoids dividing by it.
  float t = duration_ > 0 ? elapsed_ / duration_ : 1;
  Apply(t >= 1 ? 1 : Evaluate(ease_, t, overshoot_));
  if (t >= 1) {
    Finish();
    return false;
  }
  return true;
}

namespace {

// Base for tweens that cannot work without their object. target() dereferences without a check, so
// it may be used only after TargetAlive, as Step and Kill do.
template <typename T>
class TargetTween : public Tween {
 public:
  TargetTween(T* target, float duration) : Tween(duration, target ? target->Id() : 0), target_(target) {}

 protected:
  bool TargetAlive() const override { return target_.Get() != nullptr; }
  T& target() const { return *target_.Get(); }

 private:
  Ref<T> target_;
};

class FloatTween : public Tween {
 public:
  FloatTween(std::function<float()> get, std::function<void(float)> set, float end, float duration, Object* target)
      : Tween(duration, target ? target->Id() : 0), get_(std::move(get)), set_(std::move(set)), end_(end), target_(target) {}

 protected:
  // An id of 0 means no target was given, and such a tween runs to its end; a target that was
  // given must still exist.
  bool TargetAlive() const override { return !target_.Id() || target_.Get(); }
  void Begin() override { start_ = get_ ? get_() : 0; }
  void Apply(float p) override {
    if (set_) set_(start_ + (end_ - start_) * p);
  }

 private:
  std::function<float()> get_;
  std::function<void(float)> set_;
  float end_;
  float start_ = 0;
  Ref<Object> target_;
};

class GroupFade : public TargetTween<CanvasGroup> {
 public:
  GroupFade(CanvasGroup* g, float end, float duration) : TargetTween(g, duration), end_(end) {}

 protected:
  void Begin() override { start_ = target().alpha; }
  void Apply(float p) override { target().alpha = start_ + (end_ - start_) * p; }

 private:
  float end_, start_ = 0;
};

class GraphicFade : public TargetTween<Graphic> {
 public:
  GraphicFade(Graphic* g, float end, float duration) : TargetTween(g, duration), end_(end) {}

 protected:
  void Begin() override { start_ = target().GetColor().a; }
  void Apply(float p) override {
    // The colour is read again on each step, so changes made to red, green and blue during the
    // fade are kept.
    Color c = target().GetColor();
    c.a = start_ + (end_ - start_) * p;
    target().SetColor(c);
  }

 private:
  float end_, start_ = 0;
};

class ScaleTween : public TargetTween<Node> {
 public:
  ScaleTween(Node* n, Vector3 end, float duration) : TargetTween(n, duration), end_(end) {}

 protected:
  void Begin() override { start_ = target().localScale; }
  void Apply(float p) override { target().localScale = start_ + (end_ - start_) * p; }

 private:
  Vector3 end_, start_;
};

// State shared by all tweens. lastFrame starts at -1 so that frame 0 is not taken for one already
// stepped.
struct Runner {
  std::vector<TweenHandle> tweens;
  int hookId = 0;
  int64_t lastFrame = -1;
  bool stepping = false;
};

Runner& runner() {
  static Runner r;
  return r;
}

}  // namespace

TweenHandle Tweens::Add(TweenHandle tween) {
  Runner& r = runner();
  r.tweens.push_back(tween);
  // Re-hooked on every start: a loop reset drops its hooks, and one hook must stay.
  if (!r.stepping) {
    // Left alone during a step, because the hook may be what is running at that moment.
    Loop::Instance().RemoveFrameHook(r.hookId);
    r.hookId = Loop::Instance().AddFrameHook(FramePhase::Update, [] {
      // Replacing the hook in the middle of a frame could make it fire twice; the frame number
      // limits it to one step.
      if (runner().lastFrame == Time::frameCount) return;
      runner().lastFrame = Time::frameCount;
      Step(Time::deltaTime);
    });
  }
  return tween;
}

TweenHandle Tweens::To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration, Object* target) {
  return Add(std::make_shared<FloatTween>(std::move(getter), std::move(setter), end, duration, target));
}
TweenHandle Tweens::Fade(CanvasGroup* group, float endAlpha, float duration) {
  return Add(std::make_shared<GroupFade>(group, endAlpha, duration));
}
TweenHandle Tweens::Fade(Graphic* graphic, float endAlpha, float duration) {
  return Add(std::make_shared<GraphicFade>(graphic, endAlpha, duration));
}
TweenHandle Tweens::Scale(Node* node, Vector3 endScale, float duration) {
  return Add(std::make_shared<ScaleTween>(node, endScale, duration));
}

int Tweens::Kill(const Object* target, bool complete) {
  // Without this, null would have to be matched by id, and tweens with no target carry id 0.
  if (!target) return 0;
  int killed = 0;
  // A completion may start tweens and grow the list, so the loop walks a copy.
  auto copy = runner().tweens;
  for (auto& t : copy)
    if (t->IsActive() && t->TargetId() == target->Id()) {
      t->Kill(complete);
      ++killed;
    }
  return killed;
}

void Tweens::KillAll(bool complete) {
  auto copy = runner().tweens;
  for (auto& t : copy) t->Kill(complete);
  runner().tweens.clear();
}

size_t Tweens::ActiveCount() {
  // Counted by flag, since a killed tween stays in the list until the next step removes it.
  return size_t(std::count_if(runner().tweens.begin(), runner().tweens.end(), [](auto& t) { return t->IsActive(); }));
}

void Tweens::Step(float dt) {
  Runner& r = runner();
  r.stepping = true;
  // Tweens started by a completion take their first step next frame.
  auto current = r.tweens;
  for (auto& t : current) t->Step(dt);
  r.stepping = false;
  // Removal works on the live list after the loop, which keeps tweens started meanwhile.
  std::erase_if(r.tweens, [](const TweenHandle& t) { return !t->IsActive(); });
}

}  // namespace sprout::engine
