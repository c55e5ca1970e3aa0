/*
 * Tracks press and hover state from pointer events, and decides whether the control may react by
 * walking up from its own node. A press counts only if the control is interactable at that moment;
 * hover is recorded regardless.
 */
#include "engine/ui/Selectable.h"

#include "engine/Node.h"
#include "engine/ui/CanvasGroup.h"

namespace sprout::engine {

bool Selectable::IsInteractable() const {
  if (!interactable || !IsActiveAndEnabled()) return false;
  for (const Node* n = &node(); n; n = n->Parent()) {
    auto* group = n->GetComponent<CanvasGroup>();
    if (!group || !group->Enabled()) continue;
    if (!group->interactable) return false;
    // Groups above this one are not consulted, so they cannot forbid interaction.
    if (group->ignoreParentGroups) break;
  }
  return true;
}

void Selectable::OnPointerDown(PointerEventData&) { pressed_ = IsInteractable(); }
void Selectable::OnPointerUp(PointerEventData&) { pressed_ = false; }
void Selectable::OnPointerEnter(PointerEventData&) { hovered_ = true; }
void Selectable::OnPointerExit(PointerEventData&) { hovered_ = false; }

}  // namespace sprout::engine
