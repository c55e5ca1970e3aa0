#pragma once

#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/assets/Material.h"
#include "engine/render/Bounds.h"
#include "engine/render/MaterialPropertyBlock.h"

namespace sprout::engine {

// Something drawn in the world with a material: where it is (its bounds), in which order
// (sorting order, then scene order) and with which shader values.
class Renderer : public Component {
 public:
  int sortingOrder = 0;

  // The material as assigned, possibly shared with other renderers.
  const std::shared_ptr<Material>& SharedMaterial() const { return material_; }
  void SetSharedMaterial(std::shared_ptr<Material> material) {
    material_ = std::move(material);
    ownMaterial_ = false;
  }
  // This renderer's own material: the first call copies a shared one, so changes stay here.
  // Null when it has none.
  const std::shared_ptr<Material>& GetMaterial();
  bool HasOwnMaterial() const { return ownMaterial_; }

  void SetPropertyBlock(const MaterialPropertyBlock& block) { properties_ = block; }
  const MaterialPropertyBlock& PropertyBlock() const { return properties_; }

  // The value a shader reads: the property block's over the material's.
  Vector4 ShaderVector(const std::string& key, Vector4 fallback = {}) const;
  float ShaderFloat(const std::string& key, float fallback = 0) const;
  bool HasShaderVector(const std::string& key) const;

  // Where it draws, in world space; empty when it draws nothing.
  Bounds bounds() const;
  // The same in the node's own space.
  virtual Bounds LocalBounds() const = 0;

  // Every enabled renderer on an active node of the scene, in drawing order.
  static std::vector<Renderer*> InDrawingOrder();

 private:
  std::shared_ptr<Material> material_;
  bool ownMaterial_ = false;
  MaterialPropertyBlock properties_;
};

}  // namespace sprout::engine
