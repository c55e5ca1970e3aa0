#include "gameplay/EffectPlayComplete.h"

#include "engine/Node.h"
#include "engine/Time.h"

namespace sprout {

void EffectPlayComplete::Start() { Collect(); }

void EffectPlayComplete::Collect() {
  collected_ = true;
  _particleSystems.clear();
  _animators.clear();
  for (auto* ps : node().GetComponentsInChildren<engine::ParticleSystem>()) _particleSystems.emplace_back(ps);
  for (auto* animator : node().GetComponentsInChildren<engine::Animator>()) _animators.emplace_back(animator);
}

void EffectPlayComplete::OnSetEffectSpeed(float speed) {
  if (!collected_) Collect();
  for (auto& ps : _particleSystems)
    if (auto* p = ps.Get()) p->simulationSpeed = speed;
  for (auto& animator : _animators)
    if (auto* a = animator.Get()) a->speed = speed;
}

// Every particle system non-looping and stopped, every animator with a controller past its first
// pass on layer 0. A system or animator destroyed since it was collected no longer holds it back.
bool EffectPlayComplete::IsComplete() const {
  for (auto& ps : _particleSystems) {
    const engine::ParticleSystem* p = ps.Get();
    if (p && (p->looping || !p->IsStopped())) return false;
  }
  for (auto& animator : _animators) {
    const engine::Animator* a = animator.Get();
    if (a && a->HasController() && a->GetCurrentAnimatorStateInfo(0).normalizedTime < 1.0f) return false;
  }
  return true;
}

void EffectPlayComplete::Update() {
  curTime += engine::Time::deltaTime;
  if (curTime >= maxTime) {
    curTime = 0;
    node().Destroy();
    return;
  }
  if (!IsComplete()) return;
  OnCompleteCallBack();
  curTime = 0;
  node().Destroy();
}

}  // namespace sprout
