#pragma once

#include <vector>

#include "engine/Animator.h"
#include "engine/Component.h"
#include "engine/ParticleSystem.h"
#include "lua/Callback.h"

namespace sprout {

// Tells the scripts when a visual effect has finished by itself and removes its node; an effect
// that never finishes (a looping particle system) is removed after maxTime without the callback.
class EffectPlayComplete : public engine::Component {
 public:
  using CompleteAction = lua::Callback<void()>;

  std::vector<engine::Ref<engine::ParticleSystem>> _particleSystems;
  std::vector<engine::Ref<engine::Animator>> _animators;
  float maxTime = 10.0f;
  float curTime = 0.0f;
  CompleteAction OnCompleteCallBack;

  void AddOnCompleteCallBack(CompleteAction callBack) { OnCompleteCallBack = std::move(callBack); }
  void RemoveCompleteCallBack() { OnCompleteCallBack = {}; }
  float GetEffectMaxTime() const { return maxTime; }
  void OnSetEffectSpeed(float speed);

  void Start() override;
  void Update() override;

 private:
  void Collect();
  bool IsComplete() const;
  bool collected_ = false;
};

}  // namespace sprout
