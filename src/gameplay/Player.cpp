/*
 * Runs a character that walks to the clicked point and pushes nearby targets. Start measures the
 * render bounds and stores one reach per target; each Update pushes targets from the character's
 * current position, then reads the pointer, then walks while isMove is set.
 */
#include "gameplay/Player.h"

#include <cmath>
#include <limits>

#include "engine/Input.h"
#include "engine/Time.h"
#include "engine/physics/PhysicsRaycaster.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Camera.h"

namespace sprout {

namespace {

engine::Bounds RenderBoundsOf(const engine::Node* node) {
  const engine::Renderer* renderer = node ? node->GetComponent<engine::Renderer>() : nullptr;
  return renderer ? renderer->bounds() : engine::Bounds{};
}

engine::Vector2 HalfExtents(const engine::Bounds& b) {
  if (b.empty) return {};
  return {(b.max.x - b.min.x) / 2, (b.max.y - b.min.y) / 2};
}

// Where a screen point lands in the world's z = 0 plane, seen through the camera.
engine::Vector2 ScreenToWorld(const engine::Camera& camera, engine::Vector2 screen) {
  engine::Ray ray = engine::ScreenPointToRay(camera, screen);
  float t = std::abs(ray.direction.z) > 1e-6f ? -ray.origin.z / ray.direction.z : 0.0f;
  return {ray.origin.x + ray.direction.x * t, ray.origin.y + ray.direction.y * t};
}

}  // namespace

void Player::Start() {
  isMove = false;
  bound = RenderBoundsOf(&node());
  targetBound.clear();
  dis.clear();
  engine::Vector2 mine = HalfExtents(bound);
  for (const auto& target : targets) {
    // A missing target still gets an entry, which keeps targetBound and dis aligned with targets
    // by index.
    targetBound.push_back(RenderBoundsOf(target.Get()));
    engine::Vector2 theirs = HalfExtents(targetBound.back());
    dis.push_back(mine + theirs);
  }
}

void Player::Update() {
  PushTargets();
  if (engine::Input::GetMouseButtonDown(0)) {
    if (const engine::Camera* camera = engine::Camera::Main()) {
      isMove = true;
      clickPoint = ScreenToWorld(*camera, engine::Input::mousePosition());
    }
  }
  if (isMove) Walk();
}

void Player::PushTargets() {
  engine::Vector3 me = node().Position();
  // Targets added after Start have no entry in dis and are not pushed.
  for (size_t i = 0; i < targets.size() && i < dis.size(); ++i) {
    engine::Node* target = targets[i].Get();
    if (!target) continue;
    engine::Vector3 at = target->Position();
    float dx = at.x - me.x, dy = at.y - me.y, distance = std::sqrt(dx * dx + dy * dy);
    // The reach is a circle whose radius is the summed x half-extents. The lower limit avoids
    // dividing by zero when both stand on the same spot.
    if (distance >= dis[i].x || distance <= std::numeric_limits<float>::epsilon()) continue;
    // Dividing by the distance makes the push equally fast at any range: offset (3, 4), speed 1
    // and 0.5 s give step 0.1, a move of (0.3, 0.4), which is 0.5 long.
    float step = engine::Time::deltaTime * speed / distance;
    target->Translate({dx * step, dy * step, 0});
  }
}

void Player::Walk() {
  engine::Vector3 at = node().Position();
  engine::Vector2 next = engine::MoveTowards({at.x, at.y}, clickPoint, kWalkSpeed * engine::Time::deltaTime);
  // Walking also puts the character at z = 0, the plane in which clicks are resolved.
  node().SetPosition({next.x, next.y, 0});
  float left = std::hypot(clickPoint.x - next.x, clickPoint.y - next.y);
  if (left < kArrived) isMove = false;
}

}  // namespace sprout
