/*
 * Works out what a renderer draws with, where, and in which order. Shader values come from the
 * property block, then the material, then the caller's fallback. bounds carries the subclass's
 * LocalBounds into world space, and InDrawingOrder gathers the enabled renderers.
 */
#include "engine/render/Renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/Node.h"
#include "engine/Scene.h"

namespace sprout::engine {

const std::shared_ptr<Material>& Renderer::GetMaterial() {
  // Copies once; later calls return the same copy until SetSharedMaterial clears the flag. From
  // then on SharedMaterial returns the copy as well.
  if (material_ && !ownMaterial_) {
    material_ = std::make_shared<Material>(*material_, material_->Name() + " (Instance)");
    ownMaterial_ = true;
  }
  return material_;
}

Vector4 Renderer::ShaderVector(const std::string& key, Vector4 fallback) const {
  // Being set is what counts, not the value: a zero vector in the block still hides the
  // material's.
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
  // The node's transform is affine: place the box's centre, and size it by the world images of the
  // node's axes, instead of carrying all eight corners up the parent chain.
  const Node& n = node();
  Vector3 origin = n.TransformPoint({0, 0, 0});
  Vector3 c = local.Center(), e = local.Size() * 0.5f;
  Vector3 centre = origin, extent;
  auto addAxis = [&](Vector3 unit, float along, float half) {
    // An axis without offset or size adds nothing, so a flat box centred on z = 0 saves a
    // transform.
    if (along == 0 && half == 0) return;
    // Subtracting the origin leaves the axis's turn and scale without the node's position.
    Vector3 axis = n.TransformPoint(unit) - origin;
    centre = centre + axis * along;
    // Absolute parts add up to the enclosing box: half sizes 2 and 1 turned 90 degrees about z
    // give (0, 1, 0) * 2 + (1, 0, 0) * 1 = (1, 2, 0).
    extent = extent + Vector3{std::abs(axis.x), std::abs(axis.y), std::abs(axis.z)} * half;
  };
  addAxis({1, 0, 0}, c.x, e.x);
  addAxis({0, 1, 0}, c.y, e.y);
  addAxis({0, 0, 1}, c.z, e.z);
  world.Encapsulate(centre - extent);
  world.Encapsulate(centre + extent);
  return world;
}

std::vector<Renderer*> Renderer::InDrawingOrder() {
  std::vector<Renderer*> out;
  for (Node* root : Scene::Active().Roots())
    for (Renderer* r : root->GetComponentsInChildren<Renderer>())
      if (r->Enabled()) out.push_back(r);
  // Stable, so equal sorting orders keep the scene order in which they were gathered.
  std::stable_sort(out.begin(), out.end(), [](const Renderer* a, const Renderer* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

}  // namespace sprout::engine
