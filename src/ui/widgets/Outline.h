#pragma once

#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/assets/Material.h"
#include "engine/ui/Graphic.h"

namespace sprout {

// A coloured outline around a UI image or text. Each triangle of the graphic grows by the width
// on every side, its texture coordinates run past the picture by the matching amount, and the
// triangle's own texture bounds, the colour and the width ride in spare vertex channels, so the
// outline shader can paint the picture inside the bounds and the outline in the new margin.
class Outline : public engine::BaseMeshEffect {
 public:
  static constexpr const char* kShaderName = engine::Shader::kOutlineUI;
  static constexpr const char* kMaterialPath = "Material/Outline";
  // Texture coordinates 1 to 3, normal and tangent: what the outline shader reads.
  static constexpr uint32_t kShaderChannels = 0x1f;

  engine::Color m_OutlineColor{1, 1, 1, 1};
  int m_OutlineWidth = 1;
  std::vector<engine::UIVertex> m_VertexCache;

  engine::Color OutlineColor() const { return m_OutlineColor; }
  void SetOutlineColor(engine::Color color);
  int OutlineWidth() const { return m_OutlineWidth; }
  void SetOutlineWidth(int width);

  // Lets the canvas pass the extra channels through to the shader.
  void RefreshOutline();
  void ModifyMesh(engine::MeshBuilder& mesh) override;
  void Start() override;

  // The outline material of the built-in resources.
  static std::shared_ptr<engine::Material> LoadOutlineMat();

 private:
  void ApplyOutline();
};

}  // namespace sprout
