/*
 * Builds rotations from Euler angles, turns them back into angles, rotates vectors and steps
 * points toward a target. Angles are degrees at the interface and radians inside.
 */
#include "engine/Math.h"

namespace sprout::engine {

static constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// The axis must have unit length, or the result is not a unit quaternion.
static Quaternion AxisAngle(float ax, float ay, float az, float degrees) {
  float half = degrees * kDegToRad * 0.5f;
  float s = std::sin(half);
  return {ax * s, ay * s, az * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float ex, float ey, float ez) {
  return AxisAngle(0, 1, 0, ey) * AxisAngle(1, 0, 0, ex) * AxisAngle(0, 0, 1, ez);
}

Vector3 Quaternion::EulerAngles() const {
  float sinx = 2.0f * (w * x - y * z);
  // Rounding can push the sine slightly past 1, where asin would give NaN, so it is pinned to 90
  // degrees.
  float ex = std::abs(sinx) >= 1 ? std::copysign(90.0f, sinx) : std::asin(sinx) / kDegToRad;
  float ey = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y)) / kDegToRad;
  float ez = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z)) / kDegToRad;
  // Negative angles move up a turn: -30 becomes 330.
  auto wrap = [](float a) { return a < 0 ? a + 360.0f : a; };
  return {wrap(ex), wrap(ey), wrap(ez)};
}

Vector3 Quaternion::Rotate(Vector3 v) const {
  Quaternion p{v.x, v.y, v.z, 0};
  Quaternion r = *this * p * Inverse();
  return {r.x, r.y, r.z};
}

Vector2 MoveTowards(Vector2 from, Vector2 to, float maxStep) {
  Vector2 d = to - from;
  float distance = std::sqrt(d.x * d.x + d.y * d.y);
  if (distance <= maxStep || distance == 0.0f) return to;
  // From (0,0) to (3,4) with a step of 2, the factor is 2/5 and the result (1.2, 1.6).
  return from + d * (maxStep / distance);
}

}  // namespace sprout::engine
