/*
 * Reads the node's Euler angles once at Start, then advances only y and writes all three back each
 * Update.
 */
#include "gameplay/Rotate.h"

#include "engine/Node.h"
#include "engine/Time.h"

namespace sprout {

void Rotate::Start() { angle = node().Rotation().EulerAngles(); }

void Rotate::Update() {
  angle.y += kDegreesPerSecond * engine::Time::deltaTime;
  node().SetRotation(engine::Quaternion::Euler(angle.x, angle.y, angle.z));
}

}  // namespace sprout
