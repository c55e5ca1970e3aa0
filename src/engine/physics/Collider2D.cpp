/*
 * Finds the body that carries a 2D collider and turns its shape into a Box2D fixture on the body
 * passed in. Box2D clones the shape, so a shape on the stack is enough. Sizes are clamped to a
 * small minimum first.
 */
#include "engine/physics/Collider2D.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "engine/Node.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody2D.h"

namespace sprout::engine {

// The search starts at the collider's own node and passes over disabled bodies, so an enabled one
// further up can still carry it.
Rigidbody2D* Collider2D::AttachedRigidbody() const {
  for (const Node* n = &node(); n; n = n->Parent())
    for (Rigidbody2D* body : n->GetComponents<Rigidbody2D>())
      if (body->IsActiveAndEnabled()) return body;
  return nullptr;
}

void Collider2D::OnEnable() { Physics2D::Instance().Add(this); }
void Collider2D::OnDisable() { Physics2D::Instance().Remove(this); }

b2Fixture* BoxCollider2D::CreateFixture(b2Body& body, const b2FixtureDef& def, Vector2 center, float angle,
                                        Vector2 scale) const {
  b2PolygonShape box;
  // Box2D refuses degenerate polygons; a flat box still reports touches as a sliver.
  const float minimum = 2.0f * b2_linearSlop;
  // SetAsBox takes half extents: size 2 by 1 at scale 3 by 1 gives 3 and 0.5.
  box.SetAsBox(std::max(size.x * scale.x, minimum) / 2, std::max(size.y * scale.y, minimum) / 2, {center.x, center.y},
               angle);
  b2FixtureDef withShape = def;
  withShape.shape = &box;
  return body.CreateFixture(&withShape);
}

b2Fixture* CircleCollider2D::CreateFixture(b2Body& body, const b2FixtureDef& def, Vector2 center, float /*angle*/,
                                           Vector2 scale) const {
  b2CircleShape circle;
  circle.m_p = {center.x, center.y};
  circle.m_radius = std::max(radius * std::max(scale.x, scale.y), b2_linearSlop);
  b2FixtureDef withShape = def;
  withShape.shape = &circle;
  return body.CreateFixture(&withShape);
}

}  // namespace sprout::engine
