/*
 * Projects screen points onto the plane of a UI rectangle, in world or local coordinates. Each
 * public method picks a camera, OnRectPlane intersects the resulting ray with the plane, and
 * LocalOf converts the hit where local coordinates are wanted. The hit is not limited to the
 * rectangle's edges, so points outside it also give a result.
 */
#include <cmath>

#include "engine/Node.h"
#include "engine/physics/PhysicsRaycaster.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "util/HelperUtil.h"

namespace sprout {

namespace {

float Dot(engine::Vector3 a, engine::Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Where the screen point lands on the rectangle's plane; none when the view runs along the plane.
std::optional<engine::Vector3> OnRectPlane(const engine::RectTransform& rect, engine::Vector2 screenPoint,
                                           const engine::Camera* cam) {
  const engine::Node& node = rect.node();
  engine::Vector3 planePoint = node.Position();
  // The plane faces along the node's own z axis, so a tilted rectangle is met where it really
  // lies.
  engine::Vector3 normal = node.Rotation().Rotate({0, 0, 1});
  // Without a camera the canvas is in screen space: screen pixels are world units there.
  engine::Ray ray = cam ? engine::ScreenPointToRay(*cam, screenPoint)
                        : engine::Ray{{screenPoint.x, screenPoint.y, planePoint.z - 1}, {0, 0, 1}};
  float along = Dot(ray.direction, normal);
  // Near zero the ray runs along the plane and the division below would blow up.
  if (std::abs(along) < 1e-6f) return std::nullopt;
  // Solves (origin + direction * t - planePoint) · normal = 0. For an unrotated rectangle at z = 5
  // without a camera, the ray starts at z = 4, along is 1 and t is 1, so the hit keeps the screen
  // x and y at z = 5. A negative t is accepted too.
  float t = Dot(planePoint - ray.origin, normal) / along;
  return ray.origin + ray.direction * t;
}

// Null means either no canvas above the rectangle or a canvas without a camera; both are treated
// as screen space.
const engine::Camera* CanvasCamera(const engine::RectTransform& rect) {
  auto* canvas = rect.node().GetComponentInParent<engine::Canvas>();
  return canvas ? canvas->worldCamera.Get() : nullptr;
}

engine::Vector2 LocalOf(const engine::RectTransform& rect, engine::Vector3 world) {
  engine::Vector3 local = rect.node().InverseTransformPoint(world);
  return {local.x, local.y};
}

}  // namespace

engine::Vector3 HelperUtil::ScreenPointToWorldPoint(engine::RectTransform* rect, engine::Vector2 screenPoint) {
  if (!rect) throw std::invalid_argument("ScreenPointToWorldPoint: rect is missing");
  // A view along the plane gives the default vector, which callers cannot tell from a real hit at
  // that point.
  return OnRectPlane(*rect, screenPoint, CanvasCamera(*rect)).value_or(engine::Vector3{});
}

engine::Vector2 HelperUtil::ScreenPointToLocalPoint(engine::RectTransform* rect, engine::Vector2 screenPoint) {
  if (!rect) throw std::invalid_argument("ScreenPointToLocalPoint: rect is missing");
  auto world = OnRectPlane(*rect, screenPoint, CanvasCamera(*rect));
  return world ? LocalOf(*rect, *world) : engine::Vector2{};
}

// Uses the caller's camera and ignores the canvas; a null camera selects the screen-space ray. A
// missing rectangle returns the default point, where the two methods above throw.
engine::Vector2 HelperUtil::GetScreenPointToLocalPointInRectangle(engine::RectTransform* rect,
                                                                  engine::Vector2 screenPoint, engine::Camera* cam) {
  if (!rect) return {};
  auto world = OnRectPlane(*rect, screenPoint, cam);
  return world ? LocalOf(*rect, *world) : engine::Vector2{};
}

}  // namespace sprout
