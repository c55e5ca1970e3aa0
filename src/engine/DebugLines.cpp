#include "engine/DebugLines.h"

#include <algorithm>

#include "engine/Loop.h"
#include "engine/Time.h"

namespace sprout::engine {

DebugLines& DebugLines::Instance() {
  static DebugLines lines;
  return lines;
}

void DebugLines::Add(Vector3 start, Vector3 end, Color color, float duration, bool depthTest) {
  if (!hooked_) {
    Loop::Instance().AddFrameHook(FramePhase::Input, [] { Instance().DropExpired(); }, /*persistent=*/true);
    hooked_ = true;
  }
  lines_.push_back({start, end, color, depthTest, Time::time, Time::time + std::max(0.0f, duration)});
}

void DebugLines::DropExpired() {
  // Time runs back to zero when the loop is reset; lines from before then go too.
  std::erase_if(lines_, [](const Line& line) { return Time::time > line.expiresAt || Time::time < line.drawnAt; });
}

}  // namespace sprout::engine
