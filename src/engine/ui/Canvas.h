#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Object.h"

namespace sprout::engine {

class Camera;

// Extra vertex channels a canvas passes to its shaders (a mesh effect may ask for them).
enum ShaderChannels : uint32_t {
  kChannelNone = 0,
  kChannelTexCoord1 = 1,
  kChannelTexCoord2 = 2,
  kChannelTexCoord3 = 4,
  kChannelNormal = 8,
  kChannelTangent = 16,
};

// The root of a batch of UI drawing. A canvas without a canvas above it, or one with its own
// sorting, starts a sorting group: groups draw by (camera depth, sorting order), then in the order
// they appear in the scene. Other canvases draw with the group they are in.
class Canvas : public Component {
 public:
  bool overrideSorting = false;
  int sortingOrder = 0;
  uint32_t additionalShaderChannels = kChannelNone;
  Ref<Camera> worldCamera;
};

// Makes the graphics below its node reachable by the pointer event system.
// Disabling it takes the canvas out of hit testing while it still draws.
class GraphicRaycaster : public Component {};

}  // namespace sprout::engine
