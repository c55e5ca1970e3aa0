/*
 * Moves each layer's current state on by scaled time and sends the clip events passed on the way
 * to receivers on the same node. SetController replaces states and layers together, so a layer
 * exists only when there is a state for its index to point at. Update hands FireEvents the span
 * covered in this frame.
 */
#include "engine/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Time.h"

namespace sprout::engine {

void Animator::SetController(std::vector<AnimatorState> states, int layerCount) {
  states_ = std::move(states);
  // Without states there are no layers; otherwise a count of 0 or less still gives one.
  layers_.assign(states_.empty() ? 0 : size_t(std::max(layerCount, 1)), Layer{});
}

bool Animator::Play(const std::string& stateName, int layer) {
  if (layer < 0 || layer >= LayerCount()) return false;
  for (size_t i = 0; i < states_.size(); ++i) {
    if (states_[i].name != stateName) continue;
    // Starts from 0 even if this state is already playing. Among states of equal name the first
    // wins.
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
    float before = l.normalizedTime;
    l.normalizedTime += Time::deltaTime * speed / s.length;  // counts on past 1, pass by pass
    if (!s.events.empty()) FireEvents(s, before, l.normalizedTime);
  }
}

// Every event whose time falls in [from, to), pass by pass, in clip order; a clip that does not
// loop has one pass only.
void Animator::FireEvents(const AnimatorState& state, float fromPasses, float toPasses) {
  // A zero or negative speed ends here, so nothing fires while time stands still or runs back.
  if (toPasses <= fromPasses) return;
  for (float pass = std::floor(fromPasses); pass < toPasses && (state.loop || pass < 1.0f); pass += 1.0f) {
    for (const AnimationEvent& event : state.events) {
      // Going from 0.9 to 1.3 in a looping 2-second clip, an event at 0.5 s is tried at 0.25 and
      // skipped, then at 1.25 and fired.
      float at = pass + event.time / state.length;
      if (at < fromPasses || at >= toPasses) continue;
      bool received = false;
      for (auto& c : node().Components()) {
        auto* receiver = dynamic_cast<AnimationEventReceiver*>(c.get());
        if (!receiver || c->IsDestroying()) continue;
        GuardedCall("animation event", [&] { received |= receiver->OnAnimationEvent(event.function, event.stringParameter); });
      }
      if (!received)
        Log::Instance().Write(LogLevel::Error, "AnimationEvent '" + event.function + "' on state '" + state.name +
                                                   "' has no receiver on " + node().Name());
    }
  }
}

}  // namespace sprout::engine
