/*
 * Computes on pixels and rectangles what the built-in shaders do. ShaderClipRect reads the clip
 * corners through the renderer, so its property block counts before the material. Blit sizes the
 * destination, then either runs NightSpot or copies the pixels.
 */
#include "engine/render/BuiltinShaders.h"

#include <algorithm>
#include <cmath>

namespace sprout::engine {

namespace {

// The vector holds two opposite corners: (1, 2, 5, 4) becomes a rectangle at (1, 2), 4 wide and 2
// high.
Rect FromCorners(Vector4 v) { return {v.x, v.y, v.z - v.x, v.w - v.y}; }

float SmoothStep(float edge0, float edge1, float x) {
  // A ramp without width becomes a hard edge, which also avoids dividing by zero; NightSpot gets
  // here with a blur of 0.
  if (edge1 <= edge0) return x < edge0 ? 0.0f : 1.0f;
  float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// How much of a pixel's colour stays outside the spot.
constexpr float kNightFloor = 0.15f;

void NightSpot(const RenderImage& source, RenderImage& destination, const Material& material) {
  Vector4 pos = material.GetVector("_Pos", {0.5f, 0.5f, 0, 0});
  float size = material.GetFloat("_Size"), blur = material.GetFloat("_EdgeBlurLength");
  float aspect = float(source.width) / float(source.height);
  for (int y = 0; y < source.height; ++y) {
    // Rows run from the top but v from the bottom, and the half samples the pixel's centre: row 0
    // of 4 has v = 1 - 0.125 = 0.875.
    float v = 1 - (float(y) + 0.5f) / float(source.height);
    for (int x = 0; x < source.width; ++x) {
      float u = (float(x) + 0.5f) / float(source.width);
      // Distances in picture heights, so the spot stays round on any screen shape.
      float d = std::hypot((u - pos.x) * aspect, v - pos.y);
      // Full colour up to size, the floor from size + blur on; halfway through the blur it is 0.15
      // + 0.85 * 0.5 = 0.575.
      float keep = kNightFloor + (1 - kNightFloor) * (1 - SmoothStep(size, size + blur, d));
      uint32_t p = source.At(x, y);
      // keep is at most 1, so a scaled channel can't spill into its neighbour's bits. Alpha is
      // carried over unscaled.
      auto channel = [&](int shift) { return uint32_t(std::lround(float((p >> shift) & 0xff) * keep)) << shift; };
      destination.pixels[size_t(y) * size_t(source.width) + size_t(x)] = (p & 0xff000000u) | channel(16) | channel(8) | channel(0);
    }
  }
}

}  // namespace

std::optional<Rect> ShaderClipRect(const Renderer& renderer) {
  const auto& material = renderer.SharedMaterial();
  if (!material) return std::nullopt;
  const std::string& shader = material->ShaderName();
  // The keyword is enough whatever the shader's name; the clip-rectangle shader needs its
  // threshold above 0 instead.
  bool clipsToRect = material->IsKeywordEnabled(Shader::kClipRectKeyword) ||
                     (shader == Shader::kClipRectUI && renderer.ShaderFloat("_Threshold") > 0);
  if (clipsToRect && renderer.HasShaderVector("_ClipRect")) return FromCorners(renderer.ShaderVector("_ClipRect"));
  if (shader == Shader::kClipAreaUI && renderer.HasShaderVector("_Area")) return FromCorners(renderer.ShaderVector("_Area"));
  return std::nullopt;
}

void Blit(const RenderImage& source, RenderImage& destination, const Material* material) {
  // The destination is replaced before the source is read, so the two must be different images.
  destination = RenderImage(source.width, source.height);
  // NightSpot divides by the height and by the aspect, so an empty picture takes the copying
  // branch.
  if (material && material->ShaderName() == Shader::kNightSpot && source.width > 0 && source.height > 0)
    NightSpot(source, destination, *material);
  else destination.pixels = source.pixels;
}

}  // namespace sprout::engine
