/*
 * Scrolls a content rectangle inside a viewport by rewriting its anchored position. Bounds are
 * measured on world rectangles, so each shift is divided by the content's frame scale before it is
 * added. Drag events go through Scroll and then NotifyIfMoved, which compares the position with
 * the last one seen; LateUpdate runs the same check to catch moves made elsewhere.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>

#include "engine/Node.h"

namespace sprout::engine {

RectTransform* ScrollRect::ViewRect() const {
  if (RectTransform* v = viewport.Get()) return v;
  return node().GetComponent<RectTransform>();
}

namespace {

// Offset along one axis that brings [lo, hi] back over [viewLo, viewHi]; a shorter content lines
// up with the view's start (its top, or its left edge).
float AxisOffset(float lo, float hi, float viewLo, float viewHi, bool alignHigh) {
  // For content 0..50 in a view 0..100 this gives 50 when aligning the high ends and 0 when
  // aligning the low ones.
  if (hi - lo <= viewHi - viewLo) return alignHigh ? viewHi - hi : viewLo - lo;
  // Longer content moves only when a gap shows: content -250..50 in a view 0..100 leaves 50
  // uncovered and shifts by +50.
  if (hi < viewHi) return viewHi - hi;
  if (lo > viewLo) return viewLo - lo;
  return 0;
}

}  // namespace

Vector2 ScrollRect::OutOfBounds() const {
  RectTransform* c = content.Get();
  RectTransform* v = ViewRect();
  if (!c || !v) return {};
  Rect cr = c->Frame().WorldRect(), vr = v->Frame().WorldRect();
  return {horizontal ? AxisOffset(cr.x, cr.xMax(), vr.x, vr.xMax(), false) : 0,
          vertical ? AxisOffset(cr.y, cr.yMax(), vr.y, vr.yMax(), true) : 0};
}

void ScrollRect::Scroll(Vector2 worldDelta) {
  RectTransform* c = content.Get();
  if (!c) return;
  RectFrame frame = c->Frame();
  // A disabled axis or a zero scale yields no movement, which also avoids dividing by zero. At
  // scale 2, 10 world units become 5 local ones.
  Vector2 step{horizontal && frame.scale.x ? worldDelta.x / frame.scale.x : 0, vertical && frame.scale.y ? worldDelta.y / frame.scale.y : 0};
  c->SetAnchoredPosition(c->AnchoredPosition() + step);
  if (movementType == MovementType::Clamped) Clamp();
}

void ScrollRect::Clamp() {
  RectTransform* c = content.Get();
  if (!c) return;
  Vector2 off = OutOfBounds();
  RectFrame frame = c->Frame();
  Vector2 local{frame.scale.x ? off.x / frame.scale.x : 0, frame.scale.y ? off.y / frame.scale.y : 0};
  if (local.x != 0 || local.y != 0) c->SetAnchoredPosition(c->AnchoredPosition() + local);
}

Vector2 ScrollRect::NormalizedPosition() const {
  RectTransform* c = content.Get();
  RectTransform* v = ViewRect();
  if (!c || !v) return {};
  Rect cr = c->Frame().WorldRect(), vr = v->Frame().WorldRect();
  float spanX = cr.width - vr.width, spanY = cr.height - vr.height;
  // Content that fits has no span to divide by and reports its start: 0 for x, 1 for y. With
  // heights 300 and 100, a content bottom 200 below the view's gives 200 / 200 = 1, the top.
  float x = spanX > 0 ? (vr.x - cr.x) / spanX : 0;
  float y = spanY > 0 ? (vr.y - cr.y) / spanY : 1;
  return {x, y};
}

void ScrollRect::SetNormalizedPosition(Vector2 position) {
  RectTransform* c = content.Get();
  RectTransform* v = ViewRect();
  if (!c || !v) return;
  Rect cr = c->Frame().WorldRect(), vr = v->Frame().WorldRect();
  float spanX = std::max(cr.width - vr.width, 0.0f), spanY = std::max(cr.height - vr.height, 0.0f);
  // Inverse of NormalizedPosition: 0 puts the lower-left corners together, and a larger value
  // moves the content further left and down.
  Vector2 target{vr.x - position.x * spanX, vr.y - position.y * spanY};
  RectFrame frame = c->Frame();
  Vector2 delta{horizontal ? target.x - cr.x : 0, vertical ? target.y - cr.y : 0};
  c->SetAnchoredPosition(c->AnchoredPosition() + Vector2{frame.scale.x ? delta.x / frame.scale.x : 0, frame.scale.y ? delta.y / frame.scale.y : 0});
}

void ScrollRect::OnBeginDrag(PointerEventData&) { dragging_ = true; }

void ScrollRect::OnDrag(PointerEventData& eventData) {
  if (!dragging_) return;
  Scroll(eventData.delta);
  NotifyIfMoved();
}

void ScrollRect::OnEndDrag(PointerEventData&) {
  dragging_ = false;
  if (movementType != MovementType::Unrestricted) Clamp();
  NotifyIfMoved();
}

void ScrollRect::LateUpdate() { NotifyIfMoved(); }

void ScrollRect::NotifyIfMoved() {
  RectTransform* c = content.Get();
  if (!c) return;
  Vector2 now = c->AnchoredPosition();
  if (now == lastPosition_) return;
  // 1e30f is the initial value of lastPosition_, so the first check records where the content
  // starts without raising an event.
  bool first = lastPosition_.x == 1e30f;
  lastPosition_ = now;
  if (!first) onValueChanged.Invoke(NormalizedPosition());
}

}  // namespace sprout::engine
