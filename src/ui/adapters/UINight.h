#pragma once

#include <memory>

#include "engine/Math.h"
#include "engine/assets/Material.h"
#include "engine/render/ImageEffect.h"

namespace sprout {

// Darkens the camera's picture outside a soft lit spot, after the camera has drawn. Sits on the
// camera's node.
class UINight : public engine::ImageEffect {
 public:
  float size = 0.1f;  // sent to the shader ÷ 10
  float edgeBlurLength = 0.1f;
  engine::Vector2 pos{0.5f, 0.5f};  // the spot's centre, 0..1 of the picture
  std::shared_ptr<engine::Material> material;

  // Without a material the picture is copied unchanged.
  void OnRenderImage(const engine::RenderImage& source, engine::RenderImage& destination) override;
};

}  // namespace sprout
