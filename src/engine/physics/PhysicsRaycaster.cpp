#include "engine/physics/PhysicsRaycaster.h"

#include "engine/Device.h"
#include "engine/Node.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Physics3D.h"
#include "engine/ui/Camera.h"

namespace sprout::engine {

Ray ScreenPointToRay(const Camera& camera, Vector2 screenPoint) {
  const Node& node = camera.node();
  const float width = float(Device::Instance().ScreenWidth());
  const float height = float(Device::Instance().ScreenHeight());
  const float unitsPerPixel = height > 0 ? 2.0f * camera.orthographicSize / height : 0.0f;
  Quaternion rotation = node.Rotation();
  Vector3 offset = rotation.Rotate({(screenPoint.x - width / 2) * unitsPerPixel, (screenPoint.y - height / 2) * unitsPerPixel, 0});
  return {node.Position() + offset, rotation.Rotate({0, 0, 1})};
}

Node* PhysicsRaycaster::Raycast(Vector2 screenPoint) const {
  const auto* camera = node().GetComponent<Camera>();
  if (!camera) return nullptr;
  Ray ray = ScreenPointToRay(*camera, screenPoint);
  auto hit = Physics3D::Instance().Raycast(ray.origin, ray.direction);
  return hit ? &hit->collider->node() : nullptr;
}

}  // namespace sprout::engine
