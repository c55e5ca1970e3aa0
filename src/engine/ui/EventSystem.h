#pragma once

#include <vector>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/ui/PointerEventData.h"

namespace sprout::engine {

class Node;

// Turns pointer input (down, move, up at screen points) into pointer events on UI nodes and 3D
// models. The node under the pointer is the top-most ray-cast target whose visible rectangle holds
// the point or, where no UI graphic does, the model a camera's PhysicsRaycaster sees there; each
// event goes from there to the nearest node handling its kind. Main thread only.
//
// A press that moves at least `dragThreshold` pixels starts a drag on the nearest drag handler;
// when that is not the node that took the press, the press is released without a click. A click
// is raised on release when the click handler under the pointer is the node that took the press.
class EventSystem {
 public:
  static EventSystem& Current();

  float dragThreshold = 10;

  // The node of the top-most ray-cast target at a screen point (a model below the UI), or null.
  Node* Raycast(Vector2 screenPoint) const;
  // Every ray-cast target's node at the point, top-most first, then the model under it.
  std::vector<Node*> RaycastAll(Vector2 screenPoint) const;

  void PointerDown(Vector2 screenPoint);
  void PointerMove(Vector2 screenPoint);
  void PointerUp(Vector2 screenPoint);

  // A press and release at one point.
  void Click(Vector2 screenPoint);
  // A press at `from`, `steps` moves along the line to `to`, and a release there.
  void Drag(Vector2 from, Vector2 to, int steps = 5);

  bool IsPointerDown() const { return down_; }
  // The centre of a node's visible rectangle on screen (its world rectangle), or null without one.
  static bool ScreenPointOf(const Node& node, Vector2& out);

  // Forgets the pointer's state (tests, scene changes).
  void Reset();

 private:
  void UpdateHover(Node* hit);

  PointerEventData data_;
  bool down_ = false;
};

}  // namespace sprout::engine
