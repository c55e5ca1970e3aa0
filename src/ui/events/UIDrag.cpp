/*
 * Repeated calls for one node return the same component, with its callbacks intact.
 */
#include "ui/events/UIDrag.h"

#include "engine/Node.h"

namespace sprout {

UIDrag* UIDrag::Get(engine::Node* go) {
  if (!go) return nullptr;
  if (auto* existing = go->GetComponent<UIDrag>()) return existing;
  return go->AddComponent<UIDrag>();
}

}  // namespace sprout
