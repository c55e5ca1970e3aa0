/*
 * Passes each contact on to the action for its phase and dimension, one action per pair.
 */
#pragma once

#include "engine/Component.h"
#include "engine/physics/ContactReceiver.h"
#include "lua/Callback.h"

namespace sprout {

// Forwards 3D and 2D collisions of the node to single callbacks taking the collision record.
class UICollideEvent : public engine::Component, public engine::ContactReceiver {
 public:
  using Action = lua::Callback<void(const engine::Collision&)>;
  using Action2D = lua::Callback<void(const engine::Collision2D&)>;

  // One slot each: assigning another function replaces the earlier one.
  Action mEnterAction, mStayAction, mExitAction;
  // Separate from the 3D actions because the record type is part of the callback's signature.
  Action2D mEnter2DAction, mStay2DAction, mExit2DAction;

  // The record is passed by reference, straight from the physics callback.
  void OnCollisionEnter(const engine::Collision& c) override { mEnterAction(c); }
  void OnCollisionStay(const engine::Collision& c) override { mStayAction(c); }
  void OnCollisionExit(const engine::Collision& c) override { mExitAction(c); }
  void OnCollisionEnter2D(const engine::Collision2D& c) override { mEnter2DAction(c); }
  void OnCollisionStay2D(const engine::Collision2D& c) override { mStay2DAction(c); }
  void OnCollisionExit2D(const engine::Collision2D& c) override { mExit2DAction(c); }
};

}  // namespace sprout
