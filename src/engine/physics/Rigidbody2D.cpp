/*
 * Enters the body into the 2D world when enabled and takes it out when disabled.
 */
#include "engine/physics/Rigidbody2D.h"

#include "engine/physics/Physics2D.h"

namespace sprout::engine {

void Rigidbody2D::OnEnable() { Physics2D::Instance().Add(this); }
void Rigidbody2D::OnDisable() { Physics2D::Instance().Remove(this); }

}  // namespace sprout::engine
