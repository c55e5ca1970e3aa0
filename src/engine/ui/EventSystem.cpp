/*
 * Each down, move or up records the point and the node hit in one shared PointerEventData, settles
 * hover, then dispatches press, drag or click events. A press picks the press node and the drag
 * node; later moves and the release go to those stored nodes, not to whatever is under the pointer
 * by then, and the release clears them. Handlers run between these steps and may destroy nodes, so
 * stored nodes are read again through Get() before use.
 */
#include "engine/ui/EventSystem.h"

#include <cmath>

#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/physics/PhysicsRaycaster.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/EventDispatch.h"
#include "engine/ui/Graphic.h"

namespace sprout::engine {

namespace {

// Ancestors of a node, the node first.
std::vector<Node*> Chain(Node* node) {
  std::vector<Node*> chain;
  for (Node* n = node; n; n = n->Parent()) chain.push_back(n);
  return chain;
}

bool Contains(const std::vector<Node*>& nodes, const Node* node) {
  for (Node* n : nodes)
    if (n == node) return true;
  return false;
}

}  // namespace

EventSystem& EventSystem::Current() {
  static EventSystem system;
  return system;
}

// The UI is drawn over the world, so a model is only hit where no UI graphic takes the pointer.
Node* EventSystem::Raycast(Vector2 p) const {
  // The hit list runs from back to front, so its last item is the top-most graphic.
  auto items = BuildHitList(p);
  return items.empty() ? PhysicsRaycaster::RaycastEnabled(p) : &items.back().graphic->node();
}

std::vector<Node*> EventSystem::RaycastAll(Vector2 p) const {
  std::vector<Node*> out;
  auto items = BuildHitList(p);
  for (auto it = items.rbegin(); it != items.rend(); ++it) out.push_back(&it->graphic->node());
  if (Node* model = PhysicsRaycaster::RaycastEnabled(p)) out.push_back(model);
  return out;
}

// Exit goes to the nodes the pointer left, enter to the nodes it entered; nodes above both keep
// the pointer and hear nothing.
void EventSystem::UpdateHover(Node* hit) {
  Node* old = data_.pointerEnter.Get();
  if (old == hit) return;
  std::vector<Node*> oldChain = Chain(old), newChain = Chain(hit);
  // Stored before the handlers run, so they already see the new node in the event data.
  data_.pointerEnter = hit;
  for (Node* n : oldChain) {
    // Above the first shared ancestor the two chains are the same. Moving from A/B/C to A/D exits
    // C then B and enters D, while A hears nothing.
    if (Contains(newChain, n)) break;
    ExecuteEvent<IPointerExitHandler>(n, data_, &IPointerExitHandler::OnPointerExit);
  }
  // Walked backwards so that outer nodes are entered before the nodes inside them.
  for (auto it = newChain.rbegin(); it != newChain.rend(); ++it)
    if (!Contains(oldChain, *it)) ExecuteEvent<IPointerEnterHandler>(*it, data_, &IPointerEnterHandler::OnPointerEnter);
}

void EventSystem::PointerDown(Vector2 p) {
  // A second press without a release first ends the old one where the pointer last was, so its up
  // and end-drag events are not lost.
  if (down_) PointerUp(data_.position);
  Input::SetPointer(true, p);
  Node* hit = Raycast(p);
  data_.delta = p - data_.position;
  data_.position = p;
  data_.pressPosition = p;
  data_.hit = hit;
  data_.used = false;
  data_.dragging = false;
  data_.eligibleForClick = true;
  UpdateHover(hit);
  Node* press = ExecuteHierarchy<IPointerDownHandler>(hit, data_, &IPointerDownHandler::OnPointerDown);
  // A node that handles clicks but not downs can still take the press, and so be clicked.
  if (!press) press = FindEventHandler<IPointerClickHandler>(hit);
  data_.pointerPress = press;
  data_.pointerDrag = FindEventHandler<IDragHandler>(hit);
  down_ = true;
}

void EventSystem::PointerMove(Vector2 p) {
  Input::SetPointer(down_, p);
  Node* hit = Raycast(p);
  data_.delta = p - data_.position;
  data_.position = p;
  data_.hit = hit;
  UpdateHover(hit);
  if (!down_) return;
  Node* drag = data_.pointerDrag.Get();
  if (!drag) return;
  if (!data_.dragging) {
    Vector2 moved = p - data_.pressPosition;
    // Measured straight from the press point, not along the path: 6 across and 8 down is 10,
    // enough at the default threshold.
    if (std::hypot(moved.x, moved.y) < dragThreshold) return;
    data_.dragging = true;
    ExecuteEvent<IBeginDragHandler>(drag, data_, &IBeginDragHandler::OnBeginDrag);
    // When one node has both roles it keeps the press, and can still be clicked after the drag.
    if (Node* press = data_.pointerPress.Get(); press && press != drag) {
      ExecuteEvent<IPointerUpHandler>(press, data_, &IPointerUpHandler::OnPointerUp);
      data_.eligibleForClick = false;
      data_.pointerPress = nullptr;
    }
  }
  // Read again because the begin handler may have destroyed the node. The move that crosses the
  // threshold raises both begin and drag.
  if ((drag = data_.pointerDrag.Get())) ExecuteEvent<IDragHandler>(drag, data_, &IDragHandler::OnDrag);
}

void EventSystem::PointerUp(Vector2 p) {
  Input::SetPointer(false, p);
  if (!down_) return;
  // Done while down_ is still true, so a release at a new point can still start or continue a
  // drag.
  if (p.x != data_.position.x || p.y != data_.position.y) PointerMove(p);
  down_ = false;
  Node* hit = Raycast(p);
  data_.hit = hit;
  if (Node* press = data_.pointerPress.Get()) {
    ExecuteEvent<IPointerUpHandler>(press, data_, &IPointerUpHandler::OnPointerUp);
    // A child that took the down under a parent that alone handles clicks gives no click, as the
    // two nodes differ.
    Node* clickHandler = FindEventHandler<IPointerClickHandler>(hit);
    if (data_.eligibleForClick && clickHandler == press) {
      data_.clickCount = 1;
      ExecuteEvent<IPointerClickHandler>(press, data_, &IPointerClickHandler::OnPointerClick);
    }
  }
  if (data_.dragging)
    if (Node* drag = data_.pointerDrag.Get()) ExecuteEvent<IEndDragHandler>(drag, data_, &IEndDragHandler::OnEndDrag);
  data_.dragging = false;
  data_.eligibleForClick = false;
  data_.pointerPress = nullptr;
  data_.pointerDrag = nullptr;
}

void EventSystem::Click(Vector2 p) {
  PointerDown(p);
  PointerUp(p);
}

void EventSystem::Drag(Vector2 from, Vector2 to, int steps) {
  PointerDown(from);
  steps = std::max(steps, 1);
  for (int i = 1; i <= steps; ++i) {
    // Five steps from x 0 to 100 move to 20, 40, 60, 80 and 100. A count below 1 becomes a single
    // move to the end.
    float t = float(i) / float(steps);
    PointerMove({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
  }
  PointerUp(to);
}

bool EventSystem::ScreenPointOf(const Node& node, Vector2& out) {
  auto* rt = node.GetComponent<RectTransform>();
  if (!rt) return false;
  out = rt->Frame().WorldRect().center();
  return true;
}

// Drops the state silently: no up, exit or end-drag event is raised.
void EventSystem::Reset() {
  data_ = PointerEventData{};
  down_ = false;
}

}  // namespace sprout::engine
