#pragma once

#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/Time.h"
#include "engine/physics/ContactPairs.h"
#include "engine/physics/FixedSteps.h"

class b2Body;
class b2World;

namespace sprout::engine {

class Collider2D;
class Node;
class Rigidbody2D;

// The 2D world on Box2D. While it holds anything it steps in the fixed-update phase, once per
// fixed time step of scaled time, and after each step tells the nodes involved which contacts
// began, continued and ended.
class Physics2D {
 public:
  static Physics2D& Instance();
  ~Physics2D();

  Vector2 Gravity() const { return gravity_; }
  void SetGravity(Vector2 gravity);

  // One step of `seconds` now, with its contact events.
  void Step(float seconds);

  // Components register themselves while enabled.
  void Add(Rigidbody2D* body);
  void Remove(Rigidbody2D* body);
  void Add(Collider2D* collider);
  void Remove(Collider2D* collider);

 private:
  struct Touch {
    bool trigger = false;
    Vector2 normal;  // from the pair's first collider to its second
    std::vector<Vector2> points;
    Vector2 relativeVelocity;  // second minus first
  };

  Physics2D() = default;
  void EnsureWorld();
  void UpdateHook();
  void SyncBody(Rigidbody2D& body);
  void SyncCollider(Collider2D& collider);
  void DestroyFixture(Collider2D& collider);
  void WriteBack(Rigidbody2D& body);
  static Vector2 StepStartVelocity(b2Body* body);
  void CollectTouches();
  void CollectKinematicTriggers();
  void Deliver(const std::vector<ContactPairs<Touch>::Change>& changes);

  Vector2 gravity_{0.0f, -9.81f};
  std::unique_ptr<b2World> world_;
  std::vector<Rigidbody2D*> bodies_;
  std::vector<Collider2D*> colliders_;
  ContactPairs<Touch> pairs_;
  DeliveryQueue<ContactPairs<Touch>::Change> deliveries_;
  FixedSteps steps_{[this] { Step(Time::fixedDeltaTime); }};
};

}  // namespace sprout::engine
