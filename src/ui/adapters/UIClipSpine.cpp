/*
 * Passes a mask's world rectangle to the listed nodes' renderers through one reused property
 * block; a caller has to call SetMaskRect again after the mask moves.
 */
#include "ui/adapters/UIClipSpine.h"

#include "engine/render/MeshRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "ui/adapters/ScreenShape.h"

namespace sprout {

void UIClipSpine::SetMaskRect(engine::RectTransform* maskRect) {
  if (!maskRect) return;
  // Starting from a fresh block drops whatever an earlier call put in it.
  mpb = engine::MaterialPropertyBlock();
  for (const auto& ref : ClipRenderers) {
    engine::Node* n = ref.Get();
    if (!n) continue;
    // The sprite renderer wins; the mesh renderer is tried only when there is none.
    engine::Renderer* renderer = n->GetComponent<engine::SpriteRenderer>();
    if (!renderer) renderer = n->GetComponent<engine::MeshRenderer>();
    if (!renderer) continue;
    mpb.SetFloat("_Threshold", 1);
    mpb.SetVector("_ClipRect", ClipRectOf(*maskRect));
    renderer->SetPropertyBlock(mpb);
  }
}

}  // namespace sprout
