#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace sprout::engine {

// One live particle, in the emitter node's own space.
struct Particle {
  Vector3 position;
  Vector3 velocity;
  float age = 0;
  float lifetime = 0;
};

// A particle emitter. Its timing (when it starts, how long it emits, when its last particle dies)
// is what effect timing reads; its particles are what its renderer draws. Particles leave from
// the node's origin in random directions within `shapeRadius`, at `startSpeed`, and live
// `startLifetime` seconds of simulated time.
class ParticleSystem : public Component {
 public:
  float duration = 5.0f;       // seconds of one emission cycle
  bool looping = true;
  float startDelay = 0.0f;     // seconds before emission begins
  float startLifetime = 5.0f;  // seconds each particle lives
  bool emissionEnabled = true;
  float emissionRate = 10.0f;  // particles per second
  float simulationSpeed = 1.0f;
  bool playOnAwake = true;
  float startSpeed = 5.0f;     // world units per second
  float startSize = 10.0f;     // world units across
  Color startColor;
  float shapeRadius = 0.0f;    // particles start within this distance of the node
  int maxParticles = 1000;
  uint32_t randomSeed = 1;

  void Play();
  void Stop();
  bool IsPlaying() const { return playing_; }
  // Not playing and no particle left alive.
  bool IsStopped() const { return !playing_ && !particlesAlive_; }
  // Simulated seconds since Play.
  float SimulatedTime() const { return time_; }

  // Adds `count` particles now (up to maxParticles), whatever the emission settings.
  void Emit(int count);
  void Clear() { particles_.clear(); }
  const std::vector<Particle>& Particles() const { return particles_; }
  int ParticleCount() const { return int(particles_.size()); }
  // Advances the particles by `seconds` of simulated time.
  void Simulate(float seconds);

  void Awake() override;
  void Update() override;

 private:
  float Random();  // 0..1
  void Advance(float dt);

  bool playing_ = false;
  bool particlesAlive_ = false;
  float time_ = 0.0f;
  float stopTime_ = 0.0f;  // when emission ended, for the last particles' lifetime
  float emitCarry_ = 0.0f;  // the fraction of a particle due but not yet emitted
  uint32_t random_ = 0;
  std::vector<Particle> particles_;
};

}  // namespace sprout::engine
