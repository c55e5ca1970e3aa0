/*
 * Small value types for positions, rotations and colours, passed by copy and holding no shared
 * state. Their defaults are usable as they stand: zero vectors, the identity rotation and opaque
 * white. Equality compares floats exactly, so values that went through arithmetic may differ by
 * rounding.
 */
#pragma once

#include <cmath>

namespace sprout::engine {

struct Vector2 {
  float x = 0, y = 0;
  friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vector2 a, Vector2 b) = default;
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  // Multiplies axis by axis, as node scales need; operator* takes a single factor.
  friend Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  friend bool operator==(Vector3 a, Vector3 b) = default;
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
};

// Expected to have unit length when used as a rotation. q and -q turn a vector the same way but
// compare unequal.
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;

  // Rotation by Euler angles in degrees, applied z, then x, then y.
  static Quaternion Euler(float ex, float ey, float ez);
  Vector3 EulerAngles() const;
  Vector3 Rotate(Vector3 v) const;
  // The right operand is applied first, so the order matters: parent * local gives a child's world
  // rotation.
  friend Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  // This is the conjugate, which equals the inverse only at unit length.
  Quaternion Inverse() const { return {-x, -y, -z, w}; }
  friend bool operator==(Quaternion a, Quaternion b) = default;
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  friend bool operator==(Vector4 a, Vector4 b) = default;
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(Color a, Color b) = default;
};

// The point reached from `from` toward `to` by at most `maxStep`, exactly `to` when it is closer.
Vector2 MoveTowards(Vector2 from, Vector2 to, float maxStep);

}  // namespace sprout::engine
