/*
 * Runs the image effects of the enabled cameras over one picture, each effect's result becoming
 * the next one's source.
 */
#include "engine/render/ImageEffect.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/ui/Camera.h"

namespace sprout::engine {

void ApplyCameraImageEffects(RenderImage& image) {
  std::vector<Camera*> cameras;
  for (Node* root : Scene::Active().Roots())
    for (Camera* camera : root->GetComponentsInChildren<Camera>())
      if (camera->Enabled()) cameras.push_back(camera);
  // Stable, so cameras of equal depth keep their scene order.
  std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
  for (Camera* camera : cameras)
    for (ImageEffect* effect : camera->node().GetComponents<ImageEffect>()) {
      if (!effect->Enabled()) continue;
      // A separate image per effect keeps the source intact while the effect reads it, and lets a
      // failed result be dropped.
      RenderImage destination(image.width, image.height);
      bool finished = false;
      GuardedCall("OnRenderImage", [&] {
        effect->OnRenderImage(image, destination);
        finished = true;
      });
      // A failed or mis-sized effect leaves the picture as it was.
      if (finished && destination.width == image.width && destination.height == image.height) image = std::move(destination);
    }
}

}  // namespace sprout::engine
