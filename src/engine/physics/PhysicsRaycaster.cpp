/*
 * Turns screen points into world rays and back for an orthographic camera, and picks the nearest
 * 3D box under a point. Raycast asks one ray-caster, RaycastEnabled those in the list that
 * OnEnable and OnDisable maintain. Both go through NearestHit, which casts the ray of the camera
 * on the same node through Physics3D.
 */
#include "engine/physics/PhysicsRaycaster.h"

#include <vector>

#include "engine/Node.h"
#include "engine/Screen.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics3D.h"
#include "engine/ui/Camera.h"

namespace sprout::engine {

Ray ScreenPointToRay(const Camera& camera, Vector2 screenPoint) {
  const Node& node = camera.node();
  const Vector2 screen = Screen::Size();
  const float width = screen.x, height = screen.y;
  // orthographicSize is half the view's height in world units: size 5 on a 1000 pixel high screen
  // gives 10 / 1000 = 0.01 units per pixel. At height 0 the ray starts at the camera's position.
  const float unitsPerPixel = height > 0 ? 2.0f * camera.orthographicSize / height : 0.0f;
  Quaternion rotation = node.Rotation();
  Vector3 offset = rotation.Rotate({(screenPoint.x - width / 2) * unitsPerPixel, (screenPoint.y - height / 2) * unitsPerPixel, 0});
  return {node.Position() + offset, rotation.Rotate({0, 0, 1})};
}

Vector2 WorldToScreenPoint(const Camera& camera, Vector3 point, Vector2 screenSize) {
  const Node& node = camera.node();
  const float unitsPerPixel = screenSize.y > 0 ? 2.0f * camera.orthographicSize / screenSize.y : 0.0f;
  if (unitsPerPixel <= 0) return {};
  // Undoes ScreenPointToRay: back into the camera's axes, then from units to pixels. A local x of
  // 2 at 0.01 units per pixel on an 800 pixel wide screen lands at 200 + 400 = 600. The depth,
  // local.z, plays no part.
  Vector3 local = node.Rotation().Inverse().Rotate(point - node.Position());
  return {local.x / unitsPerPixel + screenSize.x / 2, local.y / unitsPerPixel + screenSize.y / 2};
}

namespace {

std::vector<PhysicsRaycaster*>& EnabledRaycasters() {
  static std::vector<PhysicsRaycaster*> raycasters;
  return raycasters;
}

float DepthOf(const PhysicsRaycaster& raycaster) {
  const auto* camera = raycaster.node().GetComponent<Camera>();
  return camera ? camera->depth : 0.0f;
}

}  // namespace

std::optional<PhysicsRaycaster::Hit> PhysicsRaycaster::NearestHit(Vector2 screenPoint) const {
  const auto* camera = node().GetComponent<Camera>();
  if (!camera) return std::nullopt;
  Ray ray = ScreenPointToRay(*camera, screenPoint);
  auto hit = Physics3D::Instance().Raycast(ray.origin, ray.direction);
  if (!hit) return std::nullopt;
  return Hit{&hit->collider->node(), hit->distance};
}

Node* PhysicsRaycaster::Raycast(Vector2 screenPoint) const {
  auto hit = NearestHit(screenPoint);
  return hit ? hit->node : nullptr;
}

Node* PhysicsRaycaster::RaycastEnabled(Vector2 screenPoint) {
  Node* best = nullptr;
  float bestDepth = 0, bestDistance = 0;
  for (const PhysicsRaycaster* raycaster : EnabledRaycasters()) {
    auto hit = raycaster->NearestHit(screenPoint);
    if (!hit) continue;
    float depth = DepthOf(*raycaster);
    // Distance decides only between equal depths: a hit at depth 1 and distance 50 beats one at
    // depth 0 and distance 2. On a full tie the ray-caster enabled earlier keeps its hit.
    if (!best || depth > bestDepth || (depth == bestDepth && hit->distance < bestDistance)) {
      best = hit->node;
      bestDepth = depth;
      bestDistance = hit->distance;
    }
  }
  return best;
}

void PhysicsRaycaster::OnEnable() { EnabledRaycasters().push_back(this); }

void PhysicsRaycaster::OnDisable() { std::erase(EnabledRaycasters(), this); }

}  // namespace sprout::engine
