/*
 * Limits the effects below a node to a scroll view's area by writing that area into their
 * materials. OnInitParticleArea collects the materials, works out the rectangle and sets it on
 * each one. The area is computed only during that call, so a view that moves or resizes needs
 * another.
 */
#include "ui/adapters/UIEffectClip.h"

#include "engine/ParticleSystem.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/ui/RectTransform.h"

namespace sprout {

void UIEffectClip::OnInitParticleArea(engine::Node* scrollView, engine::Node* canvas) {
  if (!canvas) return;
  // The member overrides the argument, which is only a fallback.
  if (engine::Node* own = m_scrollView.Get()) scrollView = own;
  auto* area = scrollView ? scrollView->GetComponent<engine::RectTransform>() : nullptr;
  if (!area) return;
  // Each renderer's own material, so other effects sharing the asset keep their own area.
  auto add = [this](engine::Renderer* renderer) {
    if (renderer && renderer->SharedMaterial()) m_materialList.push_back(renderer->GetMaterial());
  };
  // Emptied so repeated calls do not pile up duplicates; the early returns above leave the
  // previous list in place.
  m_materialList.clear();
  for (auto* system : node().GetComponentsInChildren<engine::ParticleSystem>())
    add(system->node().GetComponent<engine::ParticleSystemRenderer>());
  for (auto* mesh : node().GetComponentsInChildren<engine::MeshRenderer>()) add(mesh);
  // The canvas's x scale serves both axes.
  float scale = canvas->localScale.x;
  engine::Vector2 size = area->Size();
  m_halfWidth = scale * size.x * 0.5f;
  m_halfHeight = scale * size.y * 0.5f;
  engine::Vector3 p = scrollView->Position();
  // Extends equally to both sides of the position, so the view's pivot is taken as its centre.
  // Scale 0.01, size 600 by 800 and position (1, 2) give halves 3 and 4, and the rectangle (-2,
  // -2, 4, 6).
  engine::Vector4 rect{p.x - m_halfWidth, p.y - m_halfHeight, p.x + m_halfWidth, p.y + m_halfHeight};
  for (auto& material : m_materialList) material->SetVector("_Area", rect);
}

}  // namespace sprout
