/*
 * Turns one renderer into a flat list of coloured world-space triangles and hands it to the mesh
 * rasterizer. The concrete renderer type decides how the list is built: sprites and particles
 * become quads, meshes are expanded through their index list. Colours are tinted by the material
 * on the way in. The clip rectangle is applied last, by narrowing the target's pixel limits, which
 * touches only this call's copy of the target.
 */
#include "engine/render/RendererRaster.h"

#include <cmath>

#include "engine/Node.h"
#include "engine/ParticleSystem.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/render/SpriteRenderer.h"

namespace sprout::engine {

namespace {

UIVertex At(Vector3 world, Color32 color, float u, float v) {
  UIVertex vertex;
  vertex.position = world;
  vertex.color = color;
  vertex.uv0 = {u, v, 0, 0};
  return vertex;
}

// A local rectangle (min..max of the node's space) as two world triangles with uv 0..1.
void AddQuad(std::vector<UIVertex>& out, const Node& node, Vector3 min, Vector3 max, Color32 color) {
  UIVertex bl = At(node.TransformPoint({min.x, min.y, 0}), color, 0, 0);
  UIVertex tl = At(node.TransformPoint({min.x, max.y, 0}), color, 0, 1);
  UIVertex tr = At(node.TransformPoint({max.x, max.y, 0}), color, 1, 1);
  UIVertex br = At(node.TransformPoint({max.x, min.y, 0}), color, 1, 0);
  out.insert(out.end(), {bl, tl, tr, tr, br, bl});
}

Color Tint(const Renderer& renderer, Color color) {
  const auto& material = renderer.SharedMaterial();
  if (!material) return color;
  // The material colour multiplies each channel, so a 0.5 alpha under a 0.5 tint gives 0.25.
  Color m = material->GetColor("_Color");
  return {color.r * m.r, color.g * m.g, color.b * m.b, color.a * m.a};
}

}  // namespace

void DrawRenderer(const Renderer& renderer, MeshTarget target) {
  std::vector<UIVertex> triangles;
  MeshTexture texture;
  const Node& node = renderer.node();
  if (auto* sprite = dynamic_cast<const SpriteRenderer*>(&renderer)) {
    Bounds b = sprite->LocalBounds();
    if (b.empty) return;
    if (sprite->sprite) texture = SpriteTexture(*sprite->sprite);
    AddQuad(triangles, node, b.min, b.max, Color32::From(Tint(renderer, sprite->color)));
  } else if (auto* mesh = dynamic_cast<const MeshRenderer*>(&renderer)) {
    const Mesh& m = mesh->mesh;
    for (uint32_t i : m.triangles) {
      if (i >= m.vertices.size()) return;  // a broken index list draws nothing rather than garbage
      // Vertices beyond the colour list take the default colour, so the list may be shorter than
      // the vertices.
      Color c = i < m.colors.size() ? m.colors[i] : Color{};
      triangles.push_back(At(node.TransformPoint(m.vertices[i]), Color32::From(Tint(renderer, c)), 0, 0));
    }
  } else if (auto* particles = dynamic_cast<const ParticleSystemRenderer*>(&renderer)) {
    ParticleSystem* system = particles->System();
    if (!system) return;
    // Positions are quad centres: size 4 at x 10 spans 8 to 12.
    float h = system->startSize * 0.5f;
    Color32 color = Color32::From(Tint(renderer, system->startColor));
    for (const Particle& p : system->Particles())
      AddQuad(triangles, node, p.position - Vector3{h, h, 0}, p.position + Vector3{h, h, 0}, color);
  }
  if (triangles.empty()) return;
  if (auto clip = ShaderClipRect(renderer)) {
    // A pixel counts when its centre is inside: x from 10.2 to 20.2 gives columns 10 up to, but
    // not including, 20.
    target.clipX0 = std::max(target.clipX0, int(std::ceil(clip->x - 0.5f)));
    target.clipX1 = std::min(target.clipX1, int(std::floor(clip->xMax() + 0.5f)));
    // Rows count downward while the world's y goes up, so the top edge gives the first row: height
    // 100 with y 10 to 30 gives rows 70 to 89.
    target.clipY0 = std::max(target.clipY0, int(std::ceil(target.height - clip->yMax() - 0.5f)));
    target.clipY1 = std::min(target.clipY1, int(std::floor(target.height - clip->y + 0.5f)));
    if (target.clipX1 <= target.clipX0 || target.clipY1 <= target.clipY0) return;
  }
  MeshPaint paint;
  paint.texture = texture.width > 0 ? &texture : nullptr;
  DrawMeshTriangles(triangles, RectFrame{}, paint, target);
}

}  // namespace sprout::engine
