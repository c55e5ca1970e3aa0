#include "engine/Animator.h"

#include <algorithm>

#include "engine/Time.h"

namespace sprout::engine {

void Animator::SetController(std::vector<AnimatorState> states, int layerCount) {
  states_ = std::move(states);
  layers_.assign(states_.empty() ? 0 : size_t(std::max(layerCount, 1)), Layer{});
}

bool Animator::Play(const std::string& stateName, int layer) {
  if (layer < 0 || layer >= LayerCount()) return false;
  for (size_t i = 0; i < states_.size(); ++i) {
    if (states_[i].name != stateName) continue;
    layers_[size_t(layer)] = Layer{int(i), 0.0f};
    return true;
  }
  return false;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  if (layer < 0 || layer >= LayerCount()) return {};
  const Layer& l = layers_[size_t(layer)];
  const AnimatorState& s = states_[size_t(l.state)];
  return {s.name, s.length, l.normalizedTime};
}

void Animator::Update() {
  for (Layer& l : layers_) {
    const AnimatorState& s = states_[size_t(l.state)];
    if (s.length <= 0) {
      l.normalizedTime = 1.0f;  // an empty clip is over as soon as it starts
      continue;
    }
    l.normalizedTime += Time::deltaTime * speed / s.length;  // counts on past 1, pass by pass
  }
}

}  // namespace sprout::engine
