/*
 * Adds waitTime to each system's own delay: with the default 3, a delay of 1 becomes 4.
 */
#include "ui/adapters/UIParticleTime.h"

#include "engine/Node.h"
#include "engine/ParticleSystem.h"

namespace sprout {

void UIParticleTime::Start() {
  for (auto* system : node().GetComponentsInChildren<engine::ParticleSystem>()) system->startDelay += waitTime;
}

}  // namespace sprout
