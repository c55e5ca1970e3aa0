#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/Component.h"

namespace sprout::engine {

// A call placed in a clip: when playback passes `time` (seconds into the clip), the receivers on
// the animator's node are asked to run `function` with the text parameter.
struct AnimationEvent {
  float time = 0.0f;
  std::string function;
  std::string stringParameter;
};

// A component that takes a clip's event calls by function name; true when it ran the function.
class AnimationEventReceiver {
 public:
  virtual ~AnimationEventReceiver() = default;
  virtual bool OnAnimationEvent(const std::string& function, const std::string& parameter) = 0;
};

struct AnimatorState {
  AnimatorState() = default;
  AnimatorState(std::string stateName, float seconds, std::vector<AnimationEvent> clipEvents = {}, bool loops = true)
      : name(std::move(stateName)), length(seconds), loop(loops), events(std::move(clipEvents)) {}

  std::string name;
  float length = 0.0f;  // seconds of one pass of the state's clip
  bool loop = true;
  std::vector<AnimationEvent> events;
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
  void FireEvents(const AnimatorState& state, float fromPasses, float toPasses);

  struct Layer {
    int state = 0;
    float normalizedTime = 0.0f;
  };
  std::vector<AnimatorState> states_;
  std::vector<Layer> layers_;
};

}  // namespace sprout::engine
