// Any bytes as a layout: building never crashes, a refused layout says why and leaves nothing
// behind, and a built one can be drawn into a snapshot and hit-tested.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/LayoutInstantiator.h"
#include "engine/ui/Snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace sprout::engine;
  static bool once = [] {
    Log::Instance().SetStderr(false);
    Loop::Instance().SetUncapped(true);
    // Frames of a fixed length: the same input takes the same path on every run.
    Loop::Instance().SetFixedFrameTime(1.0f / 60);
    return true;
  }();
  (void)once;
  size_t roots = Scene::Active().Roots().size();
  std::string error;
  Node* root = LayoutInstantiator::InstantiateText(std::string(reinterpret_cast<const char*>(data), size), nullptr, error);
  if (!root && error.empty()) std::abort();
  if (root) {
    EventSystem::Current().Click({375, 750});
    std::string snapshotError;
    WriteUISnapshot("/dev/null", 64, 128, snapshotError);
    root->Destroy();
  }
  Loop::Instance().RunFrames(1);
  if (!root && Scene::Active().Roots().size() != roots) std::abort();
  EventSystem::Current().Reset();
  return 0;
}
