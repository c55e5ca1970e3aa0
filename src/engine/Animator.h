#pragma once

#include <string>
#include <vector>

#include "engine/Component.h"

namespace sprout::engine {

struct AnimatorState {
  std::string name;
  float length = 0.0f;  // seconds of one pass of the state's clip
};

struct AnimatorStateInfo {
  std::string name;
  float length = 0.0f;
  float normalizedTime = 0.0f;  // passes completed, fractional
};

// Plays named states of a controller, one current state per layer, advanced by scaled time.
class Animator : public Component {
 public:
  float speed = 1.0f;

  // The controller: the states it knows; the first one plays on each layer until told otherwise.
  void SetController(std::vector<AnimatorState> states, int layerCount = 1);
  bool HasController() const { return !states_.empty(); }
  int LayerCount() const { return int(layers_.size()); }

  // False when the controller has no state of that name or no such layer.
  bool Play(const std::string& stateName, int layer = 0);
  // An empty info for a missing layer or controller.
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;

  void Update() override;

 private:
  struct Layer {
    int state = 0;
    float normalizedTime = 0.0f;
  };
  std::vector<AnimatorState> states_;
  std::vector<Layer> layers_;
};

}  // namespace sprout::engine
