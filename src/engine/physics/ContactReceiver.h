#pragma once

#include <vector>

#include "engine/Math.h"
#include "engine/physics/ContactPairs.h"

namespace sprout::engine {

class BoxCollider;
class Collider2D;
class Node;
class Rigidbody2D;

// One side's view of a 2D collision: `collider` is the other one, `otherCollider` the receiver's own.
struct Collision2D {
  Collider2D* collider = nullptr;
  Collider2D* otherCollider = nullptr;
  Rigidbody2D* rigidbody = nullptr;  // the other collider's body, when it has one
  Vector2 normal;                    // from the receiver towards the other collider
  std::vector<Vector2> contacts;     // world points; none once the contact has ended
  Vector2 relativeVelocity;          // the other body's velocity minus the receiver's
};

// One side's view of a 3D box contact; the same conventions.
struct Collision {
  BoxCollider* collider = nullptr;
  BoxCollider* otherCollider = nullptr;
  Vector3 normal;      // from the receiver towards the other box
  Vector3 point;       // the middle of the overlap
  float depth = 0.0f;  // penetration along the normal; 0 once the contact has ended
};

// Implemented by components that want contacts of their node's colliders (and of the colliders
// that share the node's body). Enter and exit come once per contact, stay on every physics step
// in between.
class ContactReceiver {
 public:
  virtual ~ContactReceiver() = default;

  virtual void OnTriggerEnter2D(Collider2D& /*other*/) {}
  virtual void OnTriggerStay2D(Collider2D& /*other*/) {}
  virtual void OnTriggerExit2D(Collider2D& /*other*/) {}
  virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}
  virtual void OnCollisionStay2D(const Collision2D& /*collision*/) {}
  virtual void OnCollisionExit2D(const Collision2D& /*collision*/) {}

  virtual void OnTriggerEnter(BoxCollider& /*other*/) {}
  virtual void OnTriggerStay(BoxCollider& /*other*/) {}
  virtual void OnTriggerExit(BoxCollider& /*other*/) {}
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnCollisionStay(const Collision& /*collision*/) {}
  virtual void OnCollisionExit(const Collision& /*collision*/) {}
};

// Tells a receiver about one phase of a contact, as a trigger or as a collision.
inline void Notify(ContactReceiver& r, ContactPhase phase, bool trigger, Collider2D& other, const Collision2D& c) {
  using R = ContactReceiver;
  static constexpr void (R::*kTriggers[])(Collider2D&) = {&R::OnTriggerEnter2D, &R::OnTriggerStay2D,
                                                          &R::OnTriggerExit2D};
  static constexpr void (R::*kCollisions[])(const Collision2D&) = {&R::OnCollisionEnter2D, &R::OnCollisionStay2D,
                                                                   &R::OnCollisionExit2D};
  if (trigger) (r.*kTriggers[int(phase)])(other);
  else (r.*kCollisions[int(phase)])(c);
}

inline void Notify(ContactReceiver& r, ContactPhase phase, bool trigger, BoxCollider& other, const Collision& c) {
  using R = ContactReceiver;
  static constexpr void (R::*kTriggers[])(BoxCollider&) = {&R::OnTriggerEnter, &R::OnTriggerStay, &R::OnTriggerExit};
  static constexpr void (R::*kCollisions[])(const Collision&) = {&R::OnCollisionEnter, &R::OnCollisionStay,
                                                                 &R::OnCollisionExit};
  if (trigger) (r.*kTriggers[int(phase)])(other);
  else (r.*kCollisions[int(phase)])(c);
}

}  // namespace sprout::engine
