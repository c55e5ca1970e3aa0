/*
 * Starts and stops float tweens that report each value to a callback. The three starting methods
 * share StartFloat and differ in whether they return the handle, accept a completion or set the
 * easing.
 */
#include "engine/tween/Tween.h"
#include "util/HelperUtil.h"

namespace sprout {

namespace {

engine::TweenHandle StartFloat(const HelperUtil::FloatSetter& setter, float startValue, float endValue, float duration,
                               const HelperUtil::Completion& completeFun) {
  // Scripts name the start value, so the tween reads that instead of a current one.
  auto tween = engine::Tweens::To([startValue] { return startValue; }, [setter](float v) { setter(v); }, endValue, duration);
  // Captured by value, because the tween can outlive the caller's parameters that these references
  // point to.
  if (completeFun) tween->OnComplete([completeFun] { completeFun(); });
  return tween;
}

}  // namespace

// The handle is dropped, so the caller has nothing to pass to StopTween; use one of the other two
// for a tween that may be cancelled.
void HelperUtil::TweenTo(FloatSetter setter, float startValue, float endValue, float duration, Completion completeFun) {
  StartFloat(setter, startValue, endValue, duration, completeFun);
}

engine::TweenHandle HelperUtil::OnTweenTo(FloatSetter setter, float startValue, float endValue, float duration) {
  return StartFloat(setter, startValue, endValue, duration, {});
}

engine::TweenHandle HelperUtil::TweenTo2(FloatSetter setter, float startValue, float endValue, float duration,
                                         Completion completeFun) {
  auto tween = StartFloat(setter, startValue, endValue, duration, completeFun);
  // Only this variant sets an ease; the others keep whatever the tween library starts with.
  tween->SetEase(engine::Ease::Linear);
  return tween;
}

void HelperUtil::StopTween(const engine::TweenHandle& t) {
  if (t) t->Kill(false);
}

}  // namespace sprout
