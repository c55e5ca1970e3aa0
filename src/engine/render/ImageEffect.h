#pragma once

#include "engine/Component.h"
#include "engine/render/RenderImage.h"

namespace sprout::engine {

// A component on a camera's node that reworks the camera's picture after the camera has drawn.
// `destination` comes sized like `source`; whatever the effect leaves in it is the picture from
// then on. Several effects on one camera run in component order.
class ImageEffect : public Component {
 public:
  virtual void OnRenderImage(const RenderImage& source, RenderImage& destination) = 0;
};

// Runs the image effects of every camera in the scene over `image`, cameras by depth.
void ApplyCameraImageEffects(RenderImage& image);

}  // namespace sprout::engine
