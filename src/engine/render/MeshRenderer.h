#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/Renderer.h"

namespace sprout::engine {

// Triangles in the node's own space, one colour per vertex.
struct Mesh {
  std::vector<Vector3> vertices;
  std::vector<Color> colors;  // one per vertex; white where missing
  std::vector<uint32_t> triangles;  // three indices per triangle
};

class MeshRenderer : public Renderer {
 public:
  Mesh mesh;

  // A w × h rectangle centred on the node, in one colour (quick stand-ins and tests).
  void SetQuad(Vector2 size, Color color);
  Bounds LocalBounds() const override;
};

}  // namespace sprout::engine
