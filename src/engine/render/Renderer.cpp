#include "engine/render/Renderer.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/Scene.h"

namespace sprout::engine {

const std::shared_ptr<Material>& Renderer::GetMaterial() {
  if (material_ && !ownMaterial_) {
    material_ = std::make_shared<Material>(*material_, material_->Name() + " (Instance)");
    ownMaterial_ = true;
  }
  return material_;
}

Vector4 Renderer::ShaderVector(const std::string& key, Vector4 fallback) const {
  if (const Vector4* v = properties_.FindVector(key)) return *v;
  return material_ ? material_->GetVector(key, fallback) : fallback;
}

float Renderer::ShaderFloat(const std::string& key, float fallback) const {
  if (const float* f = properties_.FindFloat(key)) return *f;
  return material_ ? material_->GetFloat(key, fallback) : fallback;
}

bool Renderer::HasShaderVector(const std::string& key) const {
  return properties_.FindVector(key) || (material_ && material_->HasVector(key));
}

Bounds Renderer::bounds() const {
  Bounds local = LocalBounds();
  Bounds world;
  if (local.empty) return world;
  for (int corner = 0; corner < 8; ++corner) {
    Vector3 p{corner & 1 ? local.max.x : local.min.x, corner & 2 ? local.max.y : local.min.y,
              corner & 4 ? local.max.z : local.min.z};
    world.Encapsulate(node().TransformPoint(p));
  }
  return world;
}

std::vector<Renderer*> Renderer::InDrawingOrder() {
  std::vector<Renderer*> out;
  for (Node* root : Scene::Active().Roots())
    for (Renderer* r : root->GetComponentsInChildren<Renderer>())
      if (r->Enabled()) out.push_back(r);
  std::stable_sort(out.begin(), out.end(), [](const Renderer* a, const Renderer* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

}  // namespace sprout::engine
