/*
 * Finds the main camera by walking the active scene's trees, parents before children, and keeping
 * the lowest depth met.
 */
#include "engine/ui/Camera.h"

#include "engine/Node.h"
#include "engine/Scene.h"

namespace sprout::engine {

namespace {

void LowestDepth(const Node& node, const Camera*& best) {
  // An inactive or dying node rules out its whole subtree.
  if (!node.ActiveInHierarchy() || node.IsDestroying()) return;
  // The strict comparison lets the first camera met win a tie.
  for (const Camera* camera : node.GetComponents<Camera>())
    if (camera->Enabled() && (!best || camera->depth < best->depth)) best = camera;
  for (size_t i = 0; i < node.ChildCount(); ++i) LowestDepth(*node.GetChild(i), best);
}

}  // namespace

const Camera* Camera::Main() {
  const Camera* best = nullptr;
  for (Node* root : Scene::Active().Roots()) LowestDepth(*root, best);
  return best;
}

}  // namespace sprout::engine
