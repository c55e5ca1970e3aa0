/*
 * Reads the mask's world corners once at start and writes them into the material of each particle
 * renderer below the node; without a mask nothing changes.
 */
#include "ui/adapters/UIClipEffect.h"

#include "engine/Node.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "ui/adapters/ScreenShape.h"

namespace sprout {

void UIClipEffect::Start() {
  engine::RectTransform* mask = maskRect.Get();
  if (!mask) return;
  engine::Vector4 clip = ClipRectOf(*mask);
  for (auto* renderer : node().GetComponentsInChildren<engine::ParticleSystemRenderer>(true)) {
    // Renderers without a material are skipped before GetMaterial is asked for one.
    if (!renderer->SharedMaterial()) continue;
    const auto& own = renderer->GetMaterial();
    own->SetVector("_ClipRect", clip);
    own->EnableKeyword(engine::Shader::kClipRectKeyword);
  }
}

}  // namespace sprout
