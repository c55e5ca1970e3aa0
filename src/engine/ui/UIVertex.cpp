/*
 * Converts colours to bytes and moves UI geometry between its indexed form and a flat triangle
 * list.
 */
#include "engine/ui/UIVertex.h"

#include <algorithm>
#include <cmath>

namespace sprout::engine {

Color32 Color32::From(Color c) {
  // Clamping comes first so the cast cannot wrap; 0.5 becomes 127.5 and rounds to 128.
  auto byte = [](float f) { return uint8_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

void MeshBuilder::AddUIVertexQuad(const UIVertex (&quad)[4]) {
  int first = VertexCount();
  for (const UIVertex& v : quad) AddVert(v);
  AddTriangle(first, first + 1, first + 2);
  AddTriangle(first + 2, first + 3, first);
}

void MeshBuilder::GetUIVertexStream(std::vector<UIVertex>& out) const {
  out.clear();
  // Shared vertices are written once per use, so a quad's 4 vertices become 6 entries.
  out.reserve(indices_.size());
  for (int i : indices_)
    if (i >= 0 && i < VertexCount()) out.push_back(vertices_[size_t(i)]);
}

void MeshBuilder::AddUIVertexTriangleStream(const std::vector<UIVertex>& triangles) {
  size_t whole = triangles.size() - triangles.size() % 3;
  for (size_t i = 0; i < whole; ++i) {
    // The index is taken before the push, so it names the vertex added next.
    indices_.push_back(VertexCount());
    vertices_.push_back(triangles[i]);
  }
}

}  // namespace sprout::engine
