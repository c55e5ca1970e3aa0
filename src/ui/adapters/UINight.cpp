/*
 * Sends the current spot settings to the material on every draw, then copies the picture through
 * it, so changed fields show in the next picture.
 */
#include "ui/adapters/UINight.h"

#include "engine/render/BuiltinShaders.h"

namespace sprout {

void UINight::OnRenderImage(const engine::RenderImage& source, engine::RenderImage& destination) {
  if (material) {
    material->SetVector("_Pos", {pos.x, pos.y, 0, 0});
    material->SetFloat("_Size", size / 10);
    material->SetFloat("_EdgeBlurLength", edgeBlurLength);
  }
  engine::Blit(source, destination, material.get());
}

}  // namespace sprout
