// Pointer events on UI nodes and UI snapshots:
//
//   {"frame": 30, "kind": "click", "path": "GameRoot/UIRoot/TipsLayer/Layers/LoginConfirmLayer/Box/KnowBtn"}
//   {"frame": 1, "kind": "click", "path": "...", "wait": 3000}
//   {"frame": 1, "kind": "click", "path": "...", "wait_seconds": 60}
//   {"frame": 40, "kind": "drag", "path": "...", "by": [0, 300], "frames": 6}
//   {"frame": 50, "kind": "snapshot", "file": "dialog.png"}
//
// A click or drag starts at the centre of the node's rectangle as it is on that frame; "point"
// ([x, y] in screen pixels) may stand in for "path". With "wait", a click on a node that is not
// there yet looks again every frame for up to that many frames, and clicks the frame after the
// node shows up (once its components have started); "wait_seconds" does the same for up to that
// many seconds of wall-clock time, which suits waiting on servers when frames run at any speed.
#include <functional>

#include "app/UiSnapshot.h"
#include "app/input/EventKinds.h"
#include "app/input/InputReplay.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Scene.h"
#include "engine/Time.h"
#include "engine/ui/EventSystem.h"

namespace sprout::app {

namespace {

using engine::Vector2;

// Where the event points: a node path resolved when the event plays, or a fixed screen point.
struct Target {
  std::string path;
  Vector2 point;
  bool atPoint = false;

  bool Resolve(Vector2& out, bool quiet = false) const {
    if (atPoint) {
      out = point;
      return true;
    }
    engine::Node* node = engine::Scene::Active().Find(path);
    if (node && engine::EventSystem::ScreenPointOf(*node, out)) return true;
    if (!quiet) engine::LogWarning("input: no UI node at \"" + path + "\"");
    return false;
  }
};

std::string ReadVector(const nlohmann::json& event, const char* key, Vector2& out) {
  auto it = event.find(key);
  if (it == event.end() || !it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
    return std::string("\"") + key + "\" must be [x, y]";
  out = {(*it)[0].get<float>(), (*it)[1].get<float>()};
  return "";
}

std::string ReadTarget(const nlohmann::json& event, Target& target) {
  if (auto it = event.find("path"); it != event.end()) {
    if (!it->is_string() || it->get<std::string>().empty()) return "\"path\" must be a node path";
    target.path = it->get<std::string>();
    return "";
  }
  if (event.contains("point")) {
    target.atPoint = true;
    return ReadVector(event, "point", target.point);
  }
  return "needs a \"path\" or a \"point\"";
}

// How long a click looks for its node: frames, or wall-clock seconds; neither is no wait.
struct Wait {
  int64_t frames = 0;
  double seconds = 0;
  bool Any() const { return frames > 0 || seconds > 0; }
};

std::string ReadWait(const nlohmann::json& event, Wait& wait) {
  if (auto it = event.find("wait"); it != event.end()) {
    if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 1000000)
      return "\"wait\" must be a whole number of frames from 0 to 1000000";
    wait.frames = it->get<int64_t>();
  }
  if (auto it = event.find("wait_seconds"); it != event.end()) {
    if (!it->is_number() || !(it->get<double>() >= 0) || it->get<double>() > 86400)
      return "\"wait_seconds\" must be a number of seconds from 0 to 86400";
    wait.seconds = it->get<double>();
  }
  if (wait.frames > 0 && wait.seconds > 0) return "\"wait\" and \"wait_seconds\" cannot be combined";
  return "";
}

// Looks for the node once per frame from the input phase; acts on it the frame after it is found.
void WhenThere(Target target, Wait wait, std::function<void(Vector2)> act) {
  struct Watch {
    int hook = 0;
    int64_t framesLeft;
    double deadline;
    bool found = false;
    bool Expired() {
      if (deadline > 0) return engine::Time::RealtimeSinceStartup() > deadline;
      return framesLeft-- <= 0;
    }
  };
  auto watch = std::make_shared<Watch>();
  watch->framesLeft = wait.frames;
  watch->deadline = wait.seconds > 0 ? engine::Time::RealtimeSinceStartup() + wait.seconds : 0;
  watch->hook = engine::Loop::Instance().AddFrameHook(engine::FramePhase::Input, [watch, target, act] {
    Vector2 p;
    if (watch->found) {
      if (target.Resolve(p)) act(p);
    } else if (target.Resolve(p, /*quiet=*/true)) {
      watch->found = true;
      return;
    } else if (!watch->Expired()) {
      return;
    } else {
      engine::LogWarning("input: no UI node at \"" + target.path + "\" after waiting");
    }
    engine::Loop::Instance().RemoveFrameHook(watch->hook);
  });
}

// At once on a node that is there, or once it shows up when told to wait.
void Act(const Target& target, const Wait& wait, const std::function<void(Vector2)>& act) {
  Vector2 p;
  if (wait.Any()) WhenThere(target, wait, act);
  else if (target.Resolve(p)) act(p);
}

std::string ScheduleClick(const nlohmann::json& event, int64_t frame, InputReplay& replay) {
  Target target;
  if (auto error = ReadTarget(event, target); !error.empty()) return error;
  Wait wait;
  if (auto error = ReadWait(event, wait); !error.empty()) return error;
  replay.At(frame, [target, wait] { Act(target, wait, [](Vector2 p) { engine::EventSystem::Current().Click(p); }); });
  return "";
}

// Down on the first frame, one move per frame, up on the last.
std::string ScheduleDrag(const nlohmann::json& event, int64_t frame, InputReplay& replay) {
  Target target;
  if (auto error = ReadTarget(event, target); !error.empty()) return error;
  Vector2 by;
  if (auto error = ReadVector(event, "by", by); !error.empty()) return error;
  int64_t frames = 5;
  if (auto it = event.find("frames"); it != event.end()) {
    if (!it->is_number_integer() || it->get<int64_t>() < 1 || it->get<int64_t>() > 10000) return "\"frames\" must be a whole number from 1 to 10000";
    frames = it->get<int64_t>();
  }
  auto start = std::make_shared<Vector2>();
  auto started = std::make_shared<bool>(false);
  replay.At(frame, [target, start, started] {
    *started = target.Resolve(*start);
    if (*started) engine::EventSystem::Current().PointerDown(*start);
  });
  for (int64_t k = 1; k <= frames; ++k) {
    float t = float(k) / float(frames);
    replay.At(frame + k, [start, started, by, t, last = k == frames] {
      if (!*started) return;
      Vector2 p{start->x + by.x * t, start->y + by.y * t};
      engine::EventSystem::Current().PointerMove(p);
      if (last) engine::EventSystem::Current().PointerUp(p);
    });
  }
  return "";
}

std::string ScheduleSnapshot(const nlohmann::json& event, int64_t frame, InputReplay& replay) {
  auto it = event.find("file");
  if (it == event.end() || !it->is_string() || it->get<std::string>().empty()) return "\"file\" must name a PNG file";
  std::string file = it->get<std::string>();
  if (!event.contains("path")) {
    replay.At(frame, [file] { TakeUiSnapshot(file); });
    return "";
  }
  // With a node path: the frame after that node shows up, waiting as a click does.
  Target target;
  if (auto error = ReadTarget(event, target); !error.empty()) return error;
  Wait wait;
  if (auto error = ReadWait(event, wait); !error.empty()) return error;
  replay.At(frame, [target, wait, file] { Act(target, wait, [file](Vector2) { TakeUiSnapshot(file); }); });
  return "";
}

}  // namespace

void RegisterUiEventKinds() {
  InputReplay::AddKind("click", ScheduleClick);
  InputReplay::AddKind("drag", ScheduleDrag);
  InputReplay::AddKind("snapshot", ScheduleSnapshot);
}

}  // namespace sprout::app
