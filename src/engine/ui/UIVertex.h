#pragma once

#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace sprout::engine {

struct Color32 {
  uint8_t r = 255, g = 255, b = 255, a = 255;
  friend bool operator==(Color32 a, Color32 b) = default;
  static Color32 From(Color c);
};

// One vertex of a UI mesh, with the spare channels mesh effects may fill.
struct UIVertex {
  Vector3 position;
  Vector3 normal{0, 0, -1};
  Vector4 tangent{1, 0, 0, -1};
  Color32 color;
  Vector4 uv0, uv1, uv2, uv3;
  friend bool operator==(const UIVertex&, const UIVertex&) = default;
};

// The mesh of a graphic while it is being built: vertices plus triangles by index.
class MeshBuilder {
 public:
  void Clear() {
    vertices_.clear();
    indices_.clear();
  }
  int VertexCount() const { return int(vertices_.size()); }
  int IndexCount() const { return int(indices_.size()); }
  const std::vector<UIVertex>& Vertices() const { return vertices_; }
  const std::vector<int>& Indices() const { return indices_; }

  void AddVert(const UIVertex& v) { vertices_.push_back(v); }
  void AddTriangle(int a, int b, int c) { indices_.insert(indices_.end(), {a, b, c}); }
  // Four vertices in order around the quad, two triangles.
  void AddUIVertexQuad(const UIVertex (&quad)[4]);

  // The mesh as a flat list of triangles, three vertices each.
  void GetUIVertexStream(std::vector<UIVertex>& out) const;
  // Replaces the mesh with a flat triangle list (trailing vertices of a partial triangle are dropped).
  void AddUIVertexTriangleStream(const std::vector<UIVertex>& triangles);

 private:
  std::vector<UIVertex> vertices_;
  std::vector<int> indices_;
};

}  // namespace sprout::engine
