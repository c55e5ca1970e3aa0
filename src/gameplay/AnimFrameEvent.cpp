/*
 * Routes an animation event by its function name to the matching script callback; an unset
 * callback drops the event, yet OnAnimationEvent still reports it as handled.
 */
#include "gameplay/AnimFrameEvent.h"

namespace sprout {

void AnimFrameEvent::CallBack(const std::string& str) {
  if (onEventAct) onEventAct(str);
}

void AnimFrameEvent::TrapFrameEvent(const std::string& msg) {
  if (!onTrapAnimEventAct) return;
  size_t first = msg.find('#');
  std::string name = msg.substr(0, first);
  std::string state;
  if (first != std::string::npos) {
    size_t second = msg.find('#', first + 1);
    // The state ends at a second '#', and the rest is ignored: "hit#start#x" gives "hit" and
    // "start".
    state = msg.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  }
  onTrapAnimEventAct(&node(), name, state);
}

bool AnimFrameEvent::OnAnimationEvent(const std::string& function, const std::string& parameter) {
  if (function == "CallBack") {
    CallBack(parameter);
    return true;
  }
  if (function == "TrapFrameEvent") {
    TrapFrameEvent(parameter);
    return true;
  }
  return false;
}

}  // namespace sprout
