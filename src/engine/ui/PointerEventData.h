#pragma once

#include "engine/Math.h"
#include "engine/Object.h"

namespace sprout::engine {

class Node;

// One pointer's state as the event system hands it to handlers. Positions are in screen pixels of
// the UI (origin bottom-left, y up), which is also the world space of screen-space canvases.
struct PointerEventData {
  int pointerId = 0;
  Vector2 position;
  Vector2 delta;          // movement since the previous event
  Vector2 pressPosition;  // where the pointer went down
  bool dragging = false;
  bool eligibleForClick = false;
  int clickCount = 0;
  // Set by a handler to tell later handlers of the same event that it was dealt with.
  bool used = false;

  // The node under the pointer (hit by the ray cast), and the nodes that took part so far.
  Ref<Node> hit;
  Ref<Node> pointerEnter;
  Ref<Node> pointerPress;
  Ref<Node> pointerDrag;

  void Use() { used = true; }
};

}  // namespace sprout::engine
