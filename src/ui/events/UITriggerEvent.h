/*
 * Passes each trigger contact on to the one action kept for its phase and dimension.
 */
#pragma once

#include "engine/Component.h"
#include "engine/physics/ContactReceiver.h"
#include "lua/Callback.h"

namespace sprout {

// Forwards 3D and 2D trigger contacts of the node to single callbacks taking the other collider.
class UITriggerEvent : public engine::Component, public engine::ContactReceiver {
 public:
  using Action = lua::Callback<void(engine::BoxCollider*)>;
  using Action2D = lua::Callback<void(engine::Collider2D*)>;

  // These three are for 3D contacts only, although their names do not say so.
  Action OnTriggerEnterEvent, OnTriggerStayEvent, OnTriggerExitEvent;
  // The argument is the base collider type, so one action can receive boxes and circles alike.
  Action2D OnTriggerEnter2DEvent, OnTriggerStay2DEvent, OnTriggerExit2DEvent;

  // The handlers turn the reference into a pointer for the callback, so an action is never handed
  // null.
  void OnTriggerEnter(engine::BoxCollider& other) override { OnTriggerEnterEvent(&other); }
  void OnTriggerStay(engine::BoxCollider& other) override { OnTriggerStayEvent(&other); }
  void OnTriggerExit(engine::BoxCollider& other) override { OnTriggerExitEvent(&other); }
  void OnTriggerEnter2D(engine::Collider2D& other) override { OnTriggerEnter2DEvent(&other); }
  void OnTriggerStay2D(engine::Collider2D& other) override { OnTriggerStay2DEvent(&other); }
  void OnTriggerExit2D(engine::Collider2D& other) override { OnTriggerExit2DEvent(&other); }
};

}  // namespace sprout
