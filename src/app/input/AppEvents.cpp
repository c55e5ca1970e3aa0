// The app's own events: the back key, pause and resume, focus, quit.
#include "app/input/EventKinds.h"
#include "app/input/InputReplay.h"
#include "engine/Device.h"
#include "engine/Input.h"
#include "engine/Loop.h"

namespace sprout::app {

namespace {

// Overlapping holds keep the key down until the last one ends.
int& BackHolds() {
  // Shared by all replayed back events, so holds from separate lines are counted together.
  static int holds = 0;
  return holds;
}

// Checks "frames" before scheduling anything, then queues a press and a release. Frame 5 with 3
// frames puts the key down at 5 and up at 8.
std::string ScheduleBack(const nlohmann::json& event, int64_t frame, InputReplay& replay) {
  int64_t frames = 1;
  if (auto it = event.find("frames"); it != event.end()) {
    if (!it->is_number_integer() || it->get<int64_t>() < 1) return "\"frames\" must be a whole number from 1";
    frames = it->get<int64_t>();
  }
  replay.At(frame, [] {
    ++BackHolds();
    engine::Input::SetKey(engine::KeyCode::Escape, true);
  });
  replay.At(frame + frames, [] {
    // With holds of 3 frames from 5 and from 7, the count goes 1, 2, then 1 at frame 8 and 0 at
    // frame 10, where the key comes up.
    if (--BackHolds() == 0) engine::Input::SetKey(engine::KeyCode::Escape, false);
  });
  return "";
}

// Wraps an action without arguments as a Kind. The line's other members are ignored, and the empty
// text returned means it was accepted.
InputReplay::Kind Immediate(InputReplay::Action action) {
  return [action](const nlohmann::json&, int64_t frame, InputReplay& replay) {
    replay.At(frame, action);
    return std::string();
  };
}

}  // namespace

void RegisterAppEventKinds() {
  InputReplay::AddKind("back", ScheduleBack);
  InputReplay::AddKind("pause", Immediate([] { engine::Loop::Instance().SendPause(true); }));
  InputReplay::AddKind("resume", Immediate([] { engine::Loop::Instance().SendPause(false); }));
  InputReplay::AddKind("focus-gained", Immediate([] { engine::Loop::Instance().SendFocus(true); }));
  InputReplay::AddKind("focus-lost", Immediate([] { engine::Loop::Instance().SendFocus(false); }));
  InputReplay::AddKind("quit", Immediate([] { engine::Device::Instance().RequestQuit(); }));
}

}  // namespace sprout::app
