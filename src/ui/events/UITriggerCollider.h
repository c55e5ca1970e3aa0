#pragma once

#include "engine/Component.h"
#include "engine/physics/ContactReceiver.h"
#include "lua/Callback.h"

namespace sprout {

// Forwards 2D trigger contacts of the node to single callbacks taking the other collider.
class UITriggerCollider : public engine::Component, public engine::ContactReceiver {
 public:
  using Action = lua::Callback<void(engine::Collider2D*)>;

  Action OnTriggerEnterEvent, OnTriggerStayEvent, OnTriggerExitEvent;

  void OnTriggerEnter2D(engine::Collider2D& other) override { OnTriggerEnterEvent(&other); }
  void OnTriggerStay2D(engine::Collider2D& other) override { OnTriggerStayEvent(&other); }
  void OnTriggerExit2D(engine::Collider2D& other) override { OnTriggerExitEvent(&other); }
};

}  // namespace sprout
