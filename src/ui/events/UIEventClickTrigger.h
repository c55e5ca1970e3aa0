#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/physics/BoxCollider.h"
#include "engine/ui/EventTrigger.h"
#include "lua/Callback.h"

namespace sprout {

// Makes a 3D object clickable: a click entry on the node's pointer-event trigger and a box
// collider for clicks to hit. Header-only: the helper utilities, linked before the UI library,
// add it to models.
class UIEventClickTrigger : public engine::Component {
 public:
  using Action = lua::Callback<void()>;

  Action mClickAction;

  // Each call adds one more click entry, so n calls run the action n times per click.
  void OnInit(engine::Vector3 center, engine::Vector3 size, Action clickAction) {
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

    auto* box = node().GetComponent<engine::BoxCollider>();
    if (!box) box = node().AddComponent<engine::BoxCollider>();
    box->center = center;
    box->size = size;
  }

  void OnPointerClick(engine::PointerEventData&) { mClickAction(); }
};

}  // namespace sprout
