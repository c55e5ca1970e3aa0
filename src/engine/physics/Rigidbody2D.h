#pragma once

#include <optional>

#include "engine/Component.h"
#include "engine/Math.h"

class b2Body;

namespace sprout::engine {

enum class RigidbodyType2D { Dynamic, Kinematic, Static };

// A 2D body: colliders on its node and below it move with it. Between physics steps the fields
// are the truth; a step reads them, simulates, and writes the dynamic body's motion back to the
// fields and the node.
class Rigidbody2D : public Component {
 public:
  RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
  float gravityScale = 1.0f;
  bool fixedRotation = false;
  Vector2 velocity;
  float angularVelocity = 0.0f;  // degrees per second
  // Off: the body takes no part in the simulation (no motion, no contacts) until switched on.
  bool simulated = true;

  // The body is put at `position` at the next physics step, before that step simulates.
  void MovePosition(Vector2 position) { pendingMove_ = position; }

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Physics2D;
  b2Body* body_ = nullptr;
  // The pose last read from or written to the node; a different pose means the node was moved.
  Vector2 syncedPosition_;
  float syncedAngle_ = 0.0f;
  // The velocity going into the current step: the approach speed of a contact.
  Vector2 stepStartVelocity_;
  std::optional<Vector2> pendingMove_;
};

}  // namespace sprout::engine
