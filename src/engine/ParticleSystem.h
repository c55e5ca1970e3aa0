#pragma once

#include "engine/Component.h"

namespace sprout::engine {

// A particle emitter's timing: no particles are simulated, but the system knows when it starts,
// how long it emits and when its last particle dies, which is what effect timing needs.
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

  void Play();
  void Stop();
  bool IsPlaying() const { return playing_; }
  // Not playing and no particle left alive.
  bool IsStopped() const { return !playing_ && !particlesAlive_; }
  // Simulated seconds since Play.
  float SimulatedTime() const { return time_; }

  void Awake() override;
  void Update() override;

 private:
  bool playing_ = false;
  bool particlesAlive_ = false;
  float time_ = 0.0f;
  float stopTime_ = 0.0f;  // when emission ended, for the last particles' lifetime
};

}  // namespace sprout::engine
