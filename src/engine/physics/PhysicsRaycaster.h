#pragma once

#include <optional>

#include "engine/Component.h"
#include "engine/Math.h"

namespace sprout::engine {

class Camera;
class Node;

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
};

// The ray through a screen point (pixels, origin bottom-left, on Screen) of an orthographic camera
// looking along its node's forward axis.
Ray ScreenPointToRay(const Camera& camera, Vector2 screenPoint);
// Where a world point appears on a screen of `screenSize` pixels seen through that camera.
Vector2 WorldToScreenPoint(const Camera& camera, Vector3 point, Vector2 screenSize);

// On a camera's node: lets pointer input reach 3D box colliders. Raycast answers which node
// holds the nearest box under a screen point.
class PhysicsRaycaster : public Component {
 public:
  Node* Raycast(Vector2 screenPoint) const;
  // What the pointer meets when no UI graphic takes it: the nearest box seen by the enabled
  // ray-casters, those of the deepest camera (drawn last, so on top) first; null when none.
  static Node* RaycastEnabled(Vector2 screenPoint);

  void OnEnable() override;
  void OnDisable() override;

 private:
  struct Hit {
    Node* node = nullptr;
    float distance = 0;
  };
  std::optional<Hit> NearestHit(Vector2 screenPoint) const;
};

}  // namespace sprout::engine
