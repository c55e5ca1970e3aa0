/*
 * Works out UI rectangles from anchors, pivot, size delta and anchored position. Sizes and frames
 * are recomputed through the parent chain on each call. The position is also mirrored into the
 * node's localPosition, with the last written value kept in syncedLocal_, so that FrameIn can tell
 * when the node was moved directly.
 */
#include "engine/ui/RectTransform.h"

#include "engine/Node.h"

namespace sprout::engine {

Rect RectFrame::WorldRect() const {
  Vector2 a = ToWorld({rect.x, rect.y});
  Vector2 b = ToWorld({rect.xMax(), rect.yMax()});
  // A negative scale swaps the corners, so the minimum and absolute difference keep the size
  // positive.
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

void RectTransform::SetAnchorMin(Vector2 v) {
  anchorMin_ = v;
  SyncLocalPosition();
}
void RectTransform::SetAnchorMax(Vector2 v) {
  anchorMax_ = v;
  SyncLocalPosition();
}
void RectTransform::SetPivot(Vector2 v) {
  pivot_ = v;
  SyncLocalPosition();
}
// Needs no sync: the local position depends on the parent's size and this pivot, not on this size.
void RectTransform::SetSizeDelta(Vector2 v) { sizeDelta_ = v; }
void RectTransform::SetAnchoredPosition(Vector2 v) {
  anchoredPosition_ = v;
  SyncLocalPosition();
}

// The reverse of SyncLocalPosition: derives the anchored position from the given one. Recording it
// as synced keeps FrameIn from treating it as an outside move.
void RectTransform::SetLocalPosition(Vector3 local) {
  RectTransform* parent = ParentRect();
  Vector2 ref = parent ? AnchorReference(parent->Size(), parent->Pivot()) : Vector2{};
  anchoredPosition_ = Vector2{local.x, local.y} - ref;
  node().localPosition = local;
  syncedLocal_ = {local.x, local.y};
}

// Inverts Size: with a parent 200 wide and anchors 0.25 to 0.75, asking for 150 stores 150 - 100 =
// 50.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  Vector2 parent = ParentSize();
  if (axis == Axis::Horizontal) sizeDelta_.x = size - parent.x * (anchorMax_.x - anchorMin_.x);
  else sizeDelta_.y = size - parent.y * (anchorMax_.y - anchorMin_.y);
}

void RectTransform::Stretch() {
  anchorMin_ = {0, 0};
  anchorMax_ = {1, 1};
  sizeDelta_ = {0, 0};
  anchoredPosition_ = {0, 0};
  SyncLocalPosition();
}

RectTransform* RectTransform::ParentRect() const {
  Node* parent = node().Parent();
  return parent ? parent->GetComponent<RectTransform>() : nullptr;
}

Vector2 RectTransform::ParentSize() const {
  RectTransform* parent = ParentRect();
  return parent ? parent->Size() : Vector2{};
}

Vector2 RectTransform::Size() const {
  Vector2 parent = ParentSize();
  return {parent.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x, parent.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
}

Rect RectTransform::GetRect() const {
  Vector2 size = Size();
  // The pivot is the origin: 100 by 40 with a centred pivot gives (-50, -20, 100, 40).
  return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

// The point of the anchor rectangle that the anchored position is measured from, in the parent's
// pivot-relative space.
Vector2 RectTransform::AnchorReference(Vector2 parentSize, Vector2 parentPivot) const {
  float fx = anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x;
  float fy = anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y;
  return {parentSize.x * (fx - parentPivot.x), parentSize.y * (fy - parentPivot.y)};
}

void RectTransform::SyncLocalPosition() {
  RectTransform* parent = ParentRect();
  Vector2 ref = parent ? AnchorReference(parent->Size(), parent->Pivot()) : Vector2{};
  node().localPosition.x = ref.x + anchoredPosition_.x;
  node().localPosition.y = ref.y + anchoredPosition_.y;
  syncedLocal_ = {node().localPosition.x, node().localPosition.y};
}

RectFrame RectTransform::FrameIn(const RectFrame& parent) const {
  Vector2 parentSize{parent.rect.width, parent.rect.height};
  // Undoes GetRect's offset to recover the pivot. For a zero size the fallback only avoids
  // dividing by zero, since AnchorReference multiplies by that size anyway.
  Vector2 parentPivot{parent.rect.width ? -parent.rect.x / parent.rect.width : 0.5f,
                      parent.rect.height ? -parent.rect.y / parent.rect.height : 0.5f};
  Vector2 local = AnchorReference(parentSize, parentPivot) + anchoredPosition_;
  // A localPosition that differs from the last synced one was set directly and wins over the
  // anchors. Otherwise the fresh anchor result is used, so a resized parent is followed without
  // another sync.
  if (Vector2 moved{node().localPosition.x, node().localPosition.y}; moved != syncedLocal_) local = moved;
  Vector3 s = node().localScale;
  RectFrame frame;
  frame.origin = parent.ToWorld(local);
  frame.scale = {parent.scale.x * s.x, parent.scale.y * s.y};
  Vector2 size{parentSize.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x,
               parentSize.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
  frame.rect = {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
  return frame;
}

// Without a parent rectangle, the node's own world position and scale start the chain.
RectFrame RectTransform::Frame() const {
  if (RectTransform* parent = ParentRect()) return FrameIn(parent->Frame());
  Vector3 p = node().Position();
  Vector3 s = node().LossyScale();
  RectFrame frame;
  frame.origin = {p.x, p.y};
  frame.scale = {s.x, s.y};
  frame.rect = GetRect();
  return frame;
}

// Order is bottom-left, top-left, top-right, bottom-right, all at the node's z.
std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  RectFrame f = Frame();
  const Rect& r = f.rect;
  Vector2 bl = f.ToWorld({r.x, r.y}), tl = f.ToWorld({r.x, r.yMax()});
  Vector2 tr = f.ToWorld({r.xMax(), r.yMax()}), br = f.ToWorld({r.xMax(), r.y});
  float z = node().Position().z;
  return {Vector3{bl.x, bl.y, z}, Vector3{tl.x, tl.y, z}, Vector3{tr.x, tr.y, z}, Vector3{br.x, br.y, z}};
}

}  // namespace sprout::engine
