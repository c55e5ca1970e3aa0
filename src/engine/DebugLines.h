#pragma once

#include <vector>

#include "engine/Math.h"

namespace sprout::engine {

// Lines scripts draw to look at the scene (a ray cast, a path): world-space segments that stay for
// a number of scaled seconds and are cleared once that time is over. A zero duration shows the
// line for the frame it was drawn in. The UI snapshot draws them over the scene camera's view.
class DebugLines {
 public:
  struct Line {
    Vector3 start;
    Vector3 end;
    Color color;
    bool depthTest = true;
    double drawnAt = 0;     // scaled time
    double expiresAt = 0;
  };

  static DebugLines& Instance();

  void Add(Vector3 start, Vector3 end, Color color, float duration, bool depthTest);
  const std::vector<Line>& Lines() const { return lines_; }
  void Clear() { lines_.clear(); }
  // Drops the lines whose time is over (run at the start of every frame).
  void DropExpired();

 private:
  std::vector<Line> lines_;
  bool hooked_ = false;
};

}  // namespace sprout::engine
