#pragma once

#include <array>

#include "engine/Component.h"
#include "engine/Math.h"

namespace sprout::engine {

// A rectangle in a rectangle's local space: x, y is the lower-left corner relative to the pivot.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  bool Contains(Vector2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Where a UI rectangle sits in the world: its pivot point, its accumulated scale and its size.
struct RectFrame {
  Vector2 origin;
  Vector2 scale{1, 1};
  Rect rect;
  // The rectangle in world space (axis-aligned: UI rectangles do not rotate).
  Rect WorldRect() const;
  Vector2 ToWorld(Vector2 local) const { return {origin.x + local.x * scale.x, origin.y + local.y * scale.y}; }
};

// The UI rectangle of a node: anchors (fractions of the parent rectangle), pivot (fraction of its
// own rectangle), size delta and anchored position. The anchored position is the truth for where
// the node sits in its parent; the node's local position follows it (x, y) whenever it changes, so
// resizing a parent never moves anchored children by accident; a node moved by its transform since
// (a job, a body, a script) is drawn where it now is. A node whose parent has no UI rectangle is
// placed by its own world position.
class RectTransform : public Component {
 public:
  enum class Axis { Horizontal, Vertical };

  Vector2 AnchorMin() const { return anchorMin_; }
  Vector2 AnchorMax() const { return anchorMax_; }
  Vector2 Pivot() const { return pivot_; }
  Vector2 SizeDelta() const { return sizeDelta_; }
  Vector2 AnchoredPosition() const { return anchoredPosition_; }
  void SetAnchorMin(Vector2 v);
  void SetAnchorMax(Vector2 v);
  void SetPivot(Vector2 v);
  void SetSizeDelta(Vector2 v);
  void SetAnchoredPosition(Vector2 v);
  // Places the pivot at this point of the parent's local space, as a plain local position would.
  void SetLocalPosition(Vector3 local);
  // Gives the rectangle this size along one axis, keeping its anchors.
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Stretched anchors and no offsets: the rectangle covers its parent exactly.
  void Stretch();

  // The rectangle in local space, relative to the pivot.
  Rect GetRect() const;
  Vector2 Size() const;
  // World corners in the order bottom-left, top-left, top-right, bottom-right.
  std::array<Vector3, 4> GetWorldCorners() const;
  RectFrame Frame() const;
  // This rectangle's frame given its parent's (the parent's size and placement already known).
  RectFrame FrameIn(const RectFrame& parent) const;

  // The rectangle of the nearest ancestor carrying one, or null.
  RectTransform* ParentRect() const;

 private:
  Vector2 ParentSize() const;
  Vector2 AnchorReference(Vector2 parentSize, Vector2 parentPivot) const;
  void SyncLocalPosition();

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 sizeDelta_{100, 100};
  Vector2 anchoredPosition_;
  // The local position this rectangle last gave its node: a node moved since by its transform
  // (a job, a body, a script) is drawn where it now is.
  Vector2 syncedLocal_;
};

}  // namespace sprout::engine
