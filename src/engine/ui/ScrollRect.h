#pragma once

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvent.h"

namespace sprout::engine {

// A scroll view: dragging moves its content inside the viewport along the enabled directions.
// onValueChanged reports the normalised position (0..1, y = 1 at the top) in the late update of
// any frame in which the content moved, whoever moved it, and at once while dragging.
class ScrollRect : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  // Unrestricted never pulls the content back; Clamped keeps it inside while dragging; Elastic
  // lets a drag pull it past the edge and puts it back when the drag ends.
  enum class MovementType { Unrestricted, Elastic, Clamped };

  Ref<RectTransform> content;
  // The visible window; the scroll view's own rectangle when not set.
  Ref<RectTransform> viewport;
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  UIEvent<Vector2> onValueChanged;

  RectTransform* ViewRect() const;
  Vector2 NormalizedPosition() const;
  void SetNormalizedPosition(Vector2 position);
  // Moves the content by this much (world units), keeping it in bounds when clamped.
  void Scroll(Vector2 worldDelta);
  // Puts the content back inside the viewport.
  void Clamp();

  void OnBeginDrag(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnEndDrag(PointerEventData& eventData) override;
  void LateUpdate() override;
  bool Dragging() const { return dragging_; }

 private:
  // How far the content must move (world units) to sit inside the viewport.
  Vector2 OutOfBounds() const;
  void NotifyIfMoved();

  bool dragging_ = false;
  Vector2 lastPosition_{1e30f, 1e30f};
};

}  // namespace sprout::engine
