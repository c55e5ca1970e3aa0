#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

class b2Body;
class b2Fixture;
struct b2FixtureDef;

namespace sprout::engine {

class Rigidbody2D;

// A 2D shape on a node. It moves with the nearest enabled Rigidbody2D on its node or above it;
// without one it stands still where its node is. A trigger reports overlaps and pushes nothing.
class Collider2D : public Component {
 public:
  bool isTrigger = false;
  Vector2 offset;  // in the node's local space
  float density = 1.0f;
  float friction = 0.4f;
  float restitution = 0.0f;

  // The body this collider moves with, or null when it stands alone.
  Rigidbody2D* AttachedRigidbody() const;

  void OnEnable() override;
  void OnDisable() override;

 protected:
  // Adds the shape to `body`: centre and angle (radians) in the body's frame, scaled by the node.
  virtual b2Fixture* CreateFixture(b2Body& body, const b2FixtureDef& def, Vector2 center, float angle,
                                   Vector2 scale) const = 0;
  // The shape's own parameters, so a change rebuilds the fixture.
  virtual std::vector<float> ShapeParameters() const = 0;

 private:
  friend class Physics2D;
  b2Fixture* fixture_ = nullptr;
  b2Body* standaloneBody_ = nullptr;  // a static body of its own when no Rigidbody2D carries it
  std::vector<float> builtWith_;      // everything the fixture was built from
};

class BoxCollider2D : public Collider2D {
 public:
  Vector2 size{1, 1};

 protected:
  b2Fixture* CreateFixture(b2Body& body, const b2FixtureDef& def, Vector2 center, float angle,
                           Vector2 scale) const override;
  std::vector<float> ShapeParameters() const override { return {size.x, size.y}; }
};

class CircleCollider2D : public Collider2D {
 public:
  float radius = 0.5f;

 protected:
  // A circle scales by the larger of the node's two scales.
  b2Fixture* CreateFixture(b2Body& body, const b2FixtureDef& def, Vector2 center, float angle,
                           Vector2 scale) const override;
  std::vector<float> ShapeParameters() const override { return {radius}; }
};

}  // namespace sprout::engine
