#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/RectTransform.h"
#include "engine/ui/UIVertex.h"

namespace sprout::engine {

// Pixels a mesh's uv0 points into, premultiplied RGBA, rows from the top; (0, 0) is the
// bottom-left corner of the picture and (1, 1) its top-right.
struct MeshTexture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

class Sprite;
// The sprite's part of its texture, premultiplied; empty when it has no usable pixels.
MeshTexture SpriteTexture(const Sprite& sprite);

// The built-in shaders meshes are drawn with.
enum class MeshShader {
  Default,  // uv0 into the texture (white without one), times the vertex colour
  Outline,  // the picture inside the triangle's uv1..uv2 bounds, an outline of normal.z around it
};
MeshShader MeshShaderNamed(const std::string& shaderName);

// A premultiplied 32-bit ARGB image (cairo's layout) with a clip rectangle in its pixels.
struct MeshTarget {
  uint8_t* data = nullptr;
  int width = 0, height = 0, stride = 0;
  int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
};

struct MeshPaint {
  MeshShader shader = MeshShader::Default;
  const MeshTexture* texture = nullptr;
  float alpha = 1;
  // The canvas's extra shader channels: the channels it leaves out reach the shader as zeros.
  uint32_t channels = 0;
};

// Fills each triangle of a flat triangle list (local positions placed by `frame`, y up) into the
// target (y down), blending over what is there. Pixels whose centres lie on an edge shared by two
// triangles are drawn once.
void DrawMeshTriangles(const std::vector<UIVertex>& triangles, const RectFrame& frame, const MeshPaint& paint, MeshTarget& target);

}  // namespace sprout::engine
