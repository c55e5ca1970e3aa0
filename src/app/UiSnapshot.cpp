/*
 * Captures the UI at UIConfig::BaseFullSize, cut to whole pixels, and turns the writer's error
 * text into a log line and a false result.
 */
#include "app/UiSnapshot.h"

#include "engine/Log.h"
#include "engine/ui/Snapshot.h"
#include "ui/UIConfig.h"

namespace sprout::app {

bool TakeUiSnapshot(const std::string& pngPath) {
  std::string error;
  engine::Vector2 size = UIConfig::BaseFullSize;
  if (!engine::WriteUISnapshot(pngPath, int(size.x), int(size.y), error)) {
    engine::LogError("snapshot: " + error);
    return false;
  }
  engine::LogInfo("snapshot: wrote " + pngPath);
  return true;
}

}  // namespace sprout::app
