/*
 * Measures the box round the live particles of the system on the same node, empty without a system
 * or particles.
 */
#include "engine/render/ParticleSystemRenderer.h"

#include "engine/Node.h"
#include "engine/ParticleSystem.h"

namespace sprout::engine {

ParticleSystem* ParticleSystemRenderer::System() const { return node().GetComponent<ParticleSystem>(); }

Bounds ParticleSystemRenderer::LocalBounds() const {
  Bounds b;
  ParticleSystem* system = System();
  if (!system) return b;
  // Half a side: start size 2 puts a particle at x = 3 between 2 and 4.
  float h = system->startSize * 0.5f;
  for (const Particle& p : system->Particles()) {
    b.Encapsulate(p.position - Vector3{h, h, 0});
    b.Encapsulate(p.position + Vector3{h, h, 0});
  }
  return b;
}

}  // namespace sprout::engine
