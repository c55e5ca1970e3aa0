#pragma once

#include "engine/render/Renderer.h"

namespace sprout::engine {

class ParticleSystem;

// Draws the live particles of the particle system on its node, each a square of the system's
// start size in its start colour.
class ParticleSystemRenderer : public Renderer {
 public:
  ParticleSystem* System() const;
  Bounds LocalBounds() const override;
};

}  // namespace sprout::engine
