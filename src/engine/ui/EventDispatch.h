#pragma once

#include "engine/Node.h"
#include "engine/ui/EventHandlers.h"

namespace sprout::engine {

// Whether the node holds an active, enabled component handling events of kind Handler.
template <typename Handler>
bool HasEventHandler(const Node& node) {
  for (auto& c : node.Components())
    if (!c->IsDestroying() && c->IsActiveAndEnabled() && dynamic_cast<Handler*>(c.get())) return true;
  return false;
}

// The nearest node from `start` up through its ancestors that handles Handler events.
template <typename Handler>
Node* FindEventHandler(Node* start) {
  for (Node* n = start; n; n = n->Parent())
    if (HasEventHandler<Handler>(*n)) return n;
  return nullptr;
}

// Hands the event to every Handler on `node`; true when there was one. A handler that destroys
// its own node stops the walk.
template <typename Handler>
bool ExecuteEvent(Node* node, PointerEventData& data, void (Handler::*fn)(PointerEventData&)) {
  if (!node) return false;
  Ref<Node> alive(node);
  std::vector<Ref<Component>> handlers;
  for (auto& c : node->Components())
    if (!c->IsDestroying() && c->IsActiveAndEnabled() && dynamic_cast<Handler*>(c.get())) handlers.emplace_back(c.get());
  for (auto& ref : handlers) {
    Component* c = ref.Get();
    if (!c || !alive.Get() || !c->IsActiveAndEnabled()) continue;
    GuardedCall("pointer event", [&] { (dynamic_cast<Handler*>(c)->*fn)(data); });
  }
  return !handlers.empty();
}

// Bubbles the event from `start` to the nearest handler; returns the node that handled it.
template <typename Handler>
Node* ExecuteHierarchy(Node* start, PointerEventData& data, void (Handler::*fn)(PointerEventData&)) {
  Node* target = FindEventHandler<Handler>(start);
  if (target) ExecuteEvent<Handler>(target, data, fn);
  return target;
}

}  // namespace sprout::engine
