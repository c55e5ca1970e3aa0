#pragma once

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/PointerEventData.h"
#include "lua/Callback.h"

namespace sprout {

// Makes a 3D object clickable: a click entry on the node's pointer-event trigger and a box
// collider for clicks to hit.
class UIEventClickTrigger : public engine::Component {
 public:
  using Action = lua::Callback<void()>;

  Action mClickAction;

  // Each call adds one more click entry, so n calls run the action n times per click.
  void OnInit(engine::Vector3 center, engine::Vector3 size, Action clickAction);
  void OnPointerClick(engine::PointerEventData& eventData);
};

}  // namespace sprout
