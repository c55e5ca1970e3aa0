/*
 * Routes a click from the trigger's entry through a listener to OnPointerClick, which runs the
 * stored action.
 */
#include "ui/events/UIEventClickTrigger.h"

#include "engine/Node.h"
#include "engine/physics/BoxCollider.h"
#include "engine/ui/EventTrigger.h"

namespace sprout {

void UIEventClickTrigger::OnInit(engine::Vector3 center, engine::Vector3 size, Action clickAction) {
  // Kept on the component rather than in the listener, so a second OnInit also changes what the
  // first entry runs: one click then runs the new action twice.
  mClickAction = std::move(clickAction);

  auto* trigger = node().GetComponent<engine::EventTrigger>();
  if (!trigger) trigger = node().AddComponent<engine::EventTrigger>();
  engine::EventTrigger::Entry entry;
  entry.eventID = engine::EventTriggerType::PointerClick;
  engine::Ref<UIEventClickTrigger> self(this);  // the trigger may outlive this component
  entry.callback.AddListener([self](engine::PointerEventData& e) {
    if (auto* alive = self.Get()) alive->OnPointerClick(e);
  });
  trigger->triggers.push_back(std::move(entry));

  // An existing box is reused, and its centre and size are overwritten.
  auto* box = node().GetComponent<engine::BoxCollider>();
  if (!box) box = node().AddComponent<engine::BoxCollider>();
  box->center = center;
  box->size = size;
}

void UIEventClickTrigger::OnPointerClick(engine::PointerEventData&) { mClickAction(); }

}  // namespace sprout
