#pragma once

#include "engine/Component.h"
#include "engine/physics/ContactReceiver.h"
#include "lua/Callback.h"

namespace sprout {

// Forwards 2D collisions of the node to single callbacks taking the collision record.
class UICollisionCollider : public engine::Component, public engine::ContactReceiver {
 public:
  using Action = lua::Callback<void(const engine::Collision2D&)>;

  Action OnCollisionEnterEvent, OnCollisionStayEvent, OnCollisionExitEvent;

  void OnCollisionEnter2D(const engine::Collision2D& c) override { OnCollisionEnterEvent(c); }
  void OnCollisionStay2D(const engine::Collision2D& c) override { OnCollisionStayEvent(c); }
  void OnCollisionExit2D(const engine::Collision2D& c) override { OnCollisionExitEvent(c); }
};

}  // namespace sprout
