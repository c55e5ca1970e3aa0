/*
 * Builds a one-colour quad and measures the mesh by the vertices its triangles use.
 */
#include "engine/render/MeshRenderer.h"

namespace sprout::engine {

void MeshRenderer::SetQuad(Vector2 size, Color color) {
  float hx = size.x * 0.5f, hy = size.y * 0.5f;
  mesh.vertices = {{-hx, -hy, 0}, {-hx, hy, 0}, {hx, hy, 0}, {hx, -hy, 0}};
  mesh.colors.assign(4, color);
  mesh.triangles = {0, 1, 2, 2, 3, 0};
}

Bounds MeshRenderer::LocalBounds() const {
  Bounds b;
  // Unused vertices don't widen the box, and an index past the last vertex is skipped.
  for (uint32_t i : mesh.triangles)
    if (i < mesh.vertices.size()) b.Encapsulate(mesh.vertices[i]);
  return b;
}

}  // namespace sprout::engine
