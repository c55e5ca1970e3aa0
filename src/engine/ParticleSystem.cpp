/*
 * Moves and spawns particles on a simulated clock that Update feeds with scaled frame time.
 * Simulate ages and moves the existing particles before it emits those now due, so a new particle
 * is first moved by the next step. Play resets the clock, the carry and the random state but
 * leaves particles already in the vector.
 */
#include "engine/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Time.h"

namespace sprout::engine {

void ParticleSystem::Awake() {
  if (playOnAwake) Play();
}

void ParticleSystem::Play() {
  playing_ = true;
  particlesAlive_ = false;
  time_ = 0.0f;
  emitCarry_ = 0.0f;
  random_ = randomSeed ? randomSeed : 1;
}

void ParticleSystem::Stop() {
  if (!playing_) return;
  playing_ = false;
  stopTime_ = time_;
}

void ParticleSystem::Update() { Simulate(Time::deltaTime * simulationSpeed); }

void ParticleSystem::Simulate(float seconds) {
  if (!playing_ && !particlesAlive_ && particles_.empty()) return;
  float before = time_;
  time_ += seconds;
  const float emitting = time_ - startDelay;
  if (playing_) {
    if (emitting >= 0 && emissionEnabled && emissionRate > 0) {
      particlesAlive_ = true;
      // Only the part of this step after the start delay (and before a one-shot's end) emits.
      float from = std::max(before, startDelay), to = looping ? time_ : std::min(time_, startDelay + duration);
      emitCarry_ += std::max(0.0f, to - from) * emissionRate;
    }
    if (!looping && emitting >= duration) Stop();
  }
  if (!playing_ && particlesAlive_ && time_ >= stopTime_ + startLifetime) particlesAlive_ = false;
  Advance(seconds);
  // Whole particles leave now and the fraction waits: at 10 per second a 0.25 s step gives 2.5, so
  // 2 leave and 0.5 is carried.
  int due = int(emitCarry_);
  emitCarry_ -= float(due);
  Emit(due);
}

void ParticleSystem::Advance(float dt) {
  for (Particle& p : particles_) {
    p.age += dt;
    p.position = p.position + p.velocity * dt;
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });
}

float ParticleSystem::Random() {
  // xorshift32: cheap, and the same particles on every run of a seed.
  random_ ^= random_ << 13;
  random_ ^= random_ >> 17;
  random_ ^= random_ << 5;
  // The top 24 bits fit a float exactly, so the result can be 0 but never 1.
  return float(random_ >> 8) / float(1u << 24);
}

void ParticleSystem::Emit(int count) {
  // Xorshift never leaves 0, the state before the first Play.
  if (random_ == 0) random_ = randomSeed ? randomSeed : 1;
  // Can turn negative if maxParticles was lowered; the loop then adds nothing.
  count = std::min(count, maxParticles - int(particles_.size()));
  for (int i = 0; i < count; ++i) {
    float angle = Random() * 2 * std::numbers::pi_v<float>;
    Vector3 direction{std::cos(angle), std::sin(angle), 0};
    particles_.push_back({direction * (shapeRadius * Random()), direction * startSpeed, 0, startLifetime});
  }
}

}  // namespace sprout::engine
