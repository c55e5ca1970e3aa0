/*
 * Registers the box with the 3D physics world while its component is enabled.
 */
#include "engine/physics/BoxCollider.h"

#include "engine/physics/Physics3D.h"

namespace sprout::engine {

void BoxCollider::OnEnable() { Physics3D::Instance().Add(this); }
void BoxCollider::OnDisable() { Physics3D::Instance().Remove(this); }

}  // namespace sprout::engine
