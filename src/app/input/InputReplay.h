#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sprout::app {

// Timed app events read from a file, one JSON object per line, and played back frame by frame:
//
//   {"frame": 5, "kind": "back", "frames": 3}
//   {"frame": 20, "kind": "quit"}
//
// Frames count from 1. Blank lines and lines starting with '#' are skipped. Each kind turns its
// line into actions at frames; families of kinds register themselves (see EventKinds.h).
class InputReplay {
 public:
  using Action = std::function<void()>;
  // Reads one event's own members and schedules what it does; returns an error text, or "" when
  // the event is sound.
  using Kind = std::function<std::string(const nlohmann::json& event, int64_t frame, InputReplay& replay)>;

  static void AddKind(const std::string& name, Kind kind);
  static bool HasKind(const std::string& name);

  // Schedules every event of the text; on the first bad line nothing is kept and error names the
  // line and what is wrong with it.
  bool Load(const std::string& text, std::string& error);
  bool LoadFile(const std::string& path, std::string& error);

  // Runs action at the start of frame (before any component's update that frame).
  void At(int64_t frame, Action action);

  // Plays the scheduled actions as the frame loop runs.
  void Attach();
  void Detach();
  // Runs the actions of one frame; Attach calls it from the loop.
  void RunFrame(int64_t frame);

  size_t PendingFrames() const { return actions_.size(); }

 private:
  static std::map<std::string, Kind>& Kinds();

  std::map<int64_t, std::vector<Action>> actions_;
  int hook_ = 0;
};

}  // namespace sprout::app
