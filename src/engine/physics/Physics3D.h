#pragma once

#include <optional>
#include <vector>

#include "engine/Math.h"
#include "engine/physics/ContactPairs.h"
#include "engine/physics/FixedSteps.h"
#include "engine/physics/OrientedBox.h"

namespace sprout::engine {

class BoxCollider;

struct RaycastHit {
  BoxCollider* collider = nullptr;
  float distance = 0.0f;
  Vector3 point;
};

// Contacts between 3D boxes (no dynamics: boxes go where their nodes are). While it holds boxes
// it tests them in the fixed-update phase, once per fixed time step, and tells the nodes involved.
class Physics3D {
 public:
  static Physics3D& Instance();

  // One test of every pair now, with its contact events.
  void Step();
  // The nearest enabled box along the ray (`direction` need not be unit length).
  std::optional<RaycastHit> Raycast(Vector3 origin, Vector3 direction, float maxDistance = 1e30f) const;

  void Add(BoxCollider* collider);
  void Remove(BoxCollider* collider);

 private:
  struct Touch {
    bool trigger = false;
    BoxOverlap overlap;  // normal from the pair's first box to its second
  };

  Physics3D() = default;
  void UpdateHook();
  void Deliver(const std::vector<ContactPairs<Touch>::Change>& changes);

  std::vector<BoxCollider*> colliders_;
  ContactPairs<Touch> pairs_;
  DeliveryQueue<ContactPairs<Touch>::Change> deliveries_;
  FixedSteps steps_{[this] { Step(); }};
};

}  // namespace sprout::engine
