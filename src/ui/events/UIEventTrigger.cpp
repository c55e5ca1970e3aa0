/*
 * Passes drags to the scroll view and then to the script event, building the script argument only
 * when there is an event to receive it.
 */
#include "ui/events/UIEventTrigger.h"

#include "engine/Node.h"
#include "ui/events/ScriptArgument.h"

namespace sprout::Game {

UIEventTrigger* UIEventTrigger::Get(engine::Node* go) {
  if (!go) return nullptr;
  if (auto* existing = go->GetComponent<UIEventTrigger>()) return existing;
  return go->AddComponent<UIEventTrigger>();
}

void UIEventTrigger::Raise(const std::optional<UIEvent>& event, engine::PointerEventData& e) {
  // A slot that was never read or assigned is empty, so no Lua value is made for it.
  if (event) event->Invoke(ScriptArgument(e));
}

void UIEventTrigger::OnBeginDrag(engine::PointerEventData& e) {
  // Looked up at the start of a drag and kept, so the later steps reach the same view.
  if (!scrollRect) scrollRect = node().GetComponentInParent<engine::ScrollRect>();
  if (auto* scroll = scrollRect.Get()) scroll->OnBeginDrag(e);
  Raise(mOnBeginDrag, e);
}

void UIEventTrigger::OnDrag(engine::PointerEventData& e) {
  if (auto* scroll = scrollRect.Get()) scroll->OnDrag(e);
  Raise(mOnDrag, e);
}

void UIEventTrigger::OnEndDrag(engine::PointerEventData& e) {
  if (auto* scroll = scrollRect.Get()) scroll->OnEndDrag(e);
  Raise(mOnEndDrag, e);
}

}  // namespace sprout::Game
