#include "engine/ParticleSystem.h"

#include "engine/Time.h"

namespace sprout::engine {

void ParticleSystem::Awake() {
  if (playOnAwake) Play();
}

void ParticleSystem::Play() {
  playing_ = true;
  particlesAlive_ = false;
  time_ = 0.0f;
}

void ParticleSystem::Stop() {
  if (!playing_) return;
  playing_ = false;
  stopTime_ = time_;
}

void ParticleSystem::Update() {
  if (!playing_ && !particlesAlive_) return;
  time_ += Time::deltaTime * simulationSpeed;
  const float emitting = time_ - startDelay;
  if (playing_) {
    if (emitting >= 0 && emissionEnabled && emissionRate > 0) particlesAlive_ = true;
    if (!looping && emitting >= duration) Stop();
  }
  if (!playing_ && particlesAlive_ && time_ >= stopTime_ + startLifetime) particlesAlive_ = false;
}

}  // namespace sprout::engine
