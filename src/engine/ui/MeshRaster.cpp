/*
 * Draws UI triangles in software into a 32-bit image. DrawMeshTriangles limits the clip rectangle
 * to the image and hands each three vertices to DrawTriangle, which places them through the frame,
 * tests pixel centres against the edges and interpolates uv0 and colour. Each covered pixel is
 * shaded by Sample or OutlineShade and merged by Blend. Colours stay premultiplied along the way,
 * except the vertex tint, which is divided by its alpha just before shading. SpriteTexture
 * prepares pixels in the premultiplied form that Sample expects.
 */
#include "engine/ui/MeshRaster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/assets/Shader.h"
#include "engine/assets/Sprite.h"
#include "engine/ui/Canvas.h"

namespace sprout::engine {

namespace {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;  // premultiplied
  Rgba operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  Rgba operator+(const Rgba& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
};

// Source-over for premultiplied colours: the lower one shows through by whatever alpha the top
// leaves, so an opaque top replaces it.
Rgba Over(const Rgba& top, const Rgba& below) { return top + below * (1 - top.a); }

// Clamping lets Sample ask for neighbours one step past an edge and get the edge texel again. The
// texture must have at least one pixel.
Rgba Texel(const MeshTexture& t, int x, int y) {
  x = std::clamp(x, 0, t.width - 1);
  y = std::clamp(y, 0, t.height - 1);
  const uint8_t* p = &t.rgba[(size_t(y) * size_t(t.width) + size_t(x)) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

// Bilinear, clamped at the picture's edges; white without a picture.
Rgba Sample(const MeshTexture* t, float u, float v) {
  if (!t || t->width <= 0 || t->height <= 0) return {1, 1, 1, 1};
  // Texel centres sit at half steps, hence the 0.5: with width 4, u = 0.125 gives x = 0, exactly
  // the first texel. v is flipped because it grows upwards while rows run from the top.
  float x = u * float(t->width) - 0.5f, y = (1 - v) * float(t->height) - 0.5f;
  if (!std::isfinite(x) || !std::isfinite(y)) return {};
  // Limits far-off coordinates before they become ints. Beyond either edge both neighbours clamp
  // to the same texel, so the result there doesn't change.
  x = std::clamp(x, -1.0f, float(t->width));
  y = std::clamp(y, -1.0f, float(t->height));
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - float(x0), fy = y - float(y0);
  Rgba top = Texel(*t, x0, y0) * (1 - fx) + Texel(*t, x0 + 1, y0) * fx;
  Rgba bottom = Texel(*t, x0, y0 + 1) * (1 - fx) + Texel(*t, x0 + 1, y0 + 1) * fx;
  return top * (1 - fy) + bottom * fy;
}

struct ScreenPoint {
  float x, y;
};

// Twice the signed area of (a, b, p): one sign for every point inside a triangle of one winding.
float Edge(ScreenPoint a, ScreenPoint b, ScreenPoint p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// On a tie, an edge owns its pixel for one of its two directions only, so the two triangles that
// share it never both draw it.
bool OwnsTies(ScreenPoint a, ScreenPoint b) { return b.y > a.y || (b.y == a.y && b.x < a.x); }

// Texture change per local unit of the triangle (the 2 × 2 derivative of uv0 by position).
struct UvGradient {
  float dudx = 0, dudy = 0, dvdx = 0, dvdy = 0;
};

// Solves for the uv change along x and y from two triangle sides. With corners (0,0), (100,0),
// (0,50) and uvs (0,0), (1,0), (0,1), det is 5000, dudx 0.01 and dvdy 0.02. A triangle without
// area gives zeros instead of a division by zero.
UvGradient GradientOf(const UIVertex& a, const UIVertex& b, const UIVertex& c) {
  float x1 = b.position.x - a.position.x, y1 = b.position.y - a.position.y;
  float x2 = c.position.x - a.position.x, y2 = c.position.y - a.position.y;
  float det = x1 * y2 - x2 * y1;
  if (det == 0) return {};
  float u1 = b.uv0.x - a.uv0.x, u2 = c.uv0.x - a.uv0.x, v1 = b.uv0.y - a.uv0.y, v2 = c.uv0.y - a.uv0.y;
  return {(u1 * y2 - u2 * y1) / det, (x1 * u2 - x2 * u1) / det, (v1 * y2 - v2 * y1) / det, (x1 * v2 - x2 * v1) / det};
}

// What the outline shader reads of a triangle: bounds, width, colour (the same on all three
// vertices as the effect writes them).
struct OutlineInputs {
  float minU, minV, maxU, maxV, width;
  Rgba color;
};

// A channel missing from the mask reads as zeros, even if the vertex holds data. The outline
// colour is spread over uv3.x, uv3.y and tangent.z with tangent.w as alpha, and is premultiplied
// here.
OutlineInputs OutlineOf(const UIVertex& v, uint32_t channels) {
  auto on = [channels](uint32_t bit) { return (channels & bit) != 0; };
  Vector4 uv1 = on(kChannelTexCoord1) ? v.uv1 : Vector4{};
  Vector4 uv2 = on(kChannelTexCoord2) ? v.uv2 : Vector4{};
  Vector4 uv3 = on(kChannelTexCoord3) ? v.uv3 : Vector4{};
  Vector4 tangent = on(kChannelTangent) ? v.tangent : Vector4{};
  float width = on(kChannelNormal) ? v.normal.z : 0;
  float a = std::clamp(tangent.w, 0.0f, 1.0f);
  return {uv1.x, uv1.y, uv2.x, uv2.y, width,
          {std::clamp(uv3.x, 0.0f, 1.0f) * a, std::clamp(uv3.y, 0.0f, 1.0f) * a, std::clamp(tangent.z, 0.0f, 1.0f) * a, a}};
}

// The picture inside the bounds, nothing outside them.
Rgba Bounded(const MeshTexture* t, const OutlineInputs& o, float u, float v) {
  if (u < o.minU || u > o.maxU || v < o.minV || v > o.maxV) return {};
  return Sample(t, u, v);
}

constexpr int kOutlineTaps = 16;

Rgba OutlineShade(const MeshTexture* t, const OutlineInputs& o, const UvGradient& g, float u, float v, Rgba tint) {
  // Unit directions evenly spaced round a circle, worked out once and shared by later calls.
  static const auto directions = [] {
    std::array<ScreenPoint, kOutlineTaps> d{};
    for (int i = 0; i < kOutlineTaps; ++i) {
      double angle = 2 * std::numbers::pi * i / kOutlineTaps;
      d[size_t(i)] = {float(std::cos(angle)), float(std::sin(angle))};
    }
    return d;
  }();
  Rgba picture = Bounded(t, o, u, v);
  Rgba inside = Rgba{picture.r * tint.r, picture.g * tint.g, picture.b * tint.b, picture.a} * tint.a;
  float around = 0;
  for (const ScreenPoint& d : directions) {
    // The width is in local units, so the gradient converts each tap's offset to uv. Taking the
    // strongest alpha, not a sum, keeps overlapping taps from exceeding full coverage.
    float dx = d.x * o.width, dy = d.y * o.width;
    around = std::max(around, Bounded(t, o, u + g.dudx * dx + g.dudy * dy, v + g.dvdx * dx + g.dvdy * dy).a);
  }
  return Over(inside, o.color * around);
}

// Premultiplied before interpolation, so a transparent vertex doesn't bleed its hidden colour into
// its neighbours.
Rgba ToRgba(Color32 c) {
  float a = c.a / 255.0f;
  return {c.r / 255.0f * a, c.g / 255.0f * a, c.b / 255.0f * a, a};
}

void Blend(uint8_t* pixel, const Rgba& src) {
  // Reads the pixel as one 32-bit number, alpha in the top byte, so the shifts hold for either
  // byte order. Clamping before rounding keeps each channel from spilling into the next.
  auto* p = reinterpret_cast<uint32_t*>(pixel);
  uint32_t d = *p;
  Rgba below{((d >> 16) & 255) / 255.0f, ((d >> 8) & 255) / 255.0f, (d & 255) / 255.0f, (d >> 24) / 255.0f};
  Rgba out = Over(src, below);
  auto byte = [](float f) { return uint32_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); };
  *p = (byte(out.a) << 24) | (byte(out.r) << 16) | (byte(out.g) << 8) | byte(out.b);
}

void DrawTriangle(const UIVertex& va, const UIVertex& vb, const UIVertex& vc, const RectFrame& frame, const MeshPaint& paint,
                  MeshTarget& target) {
  auto screen = [&](const UIVertex& v) {
    Vector2 w = frame.ToWorld({v.position.x, v.position.y});
    // World y points up and image rows run down, so y is mirrored about the target's height.
    return ScreenPoint{w.x, float(target.height) - w.y};
  };
  const UIVertex* v[3] = {&va, &vb, &vc};
  ScreenPoint p[3] = {screen(va), screen(vb), screen(vc)};
  float area = Edge(p[0], p[1], p[2]);
  // The area is a divisor below, so degenerate or non-finite triangles stop here.
  if (area == 0 || !std::isfinite(area)) return;
  // Gives every triangle the same winding, so inside means positive for all edges. Points and
  // vertices must be swapped together, or colours and uvs would go to the wrong corners.
  if (area < 0) {
    std::swap(p[1], p[2]);
    std::swap(v[1], v[2]);
    area = -area;
  }
  float minX = std::min({p[0].x, p[1].x, p[2].x}), maxX = std::max({p[0].x, p[1].x, p[2].x});
  float minY = std::min({p[0].y, p[1].y, p[2].y}), maxY = std::max({p[0].y, p[1].y, p[2].y});
  // The upper limits are exclusive: a triangle from x = 2.3 to 5.6 scans columns 2 to 5.
  int x0 = std::max(target.clipX0, int(std::floor(std::max(minX, -1.0f))));
  int x1 = std::min(target.clipX1, int(std::ceil(std::min(maxX, float(target.width) + 1))));
  int y0 = std::max(target.clipY0, int(std::floor(std::max(minY, -1.0f))));
  int y1 = std::min(target.clipY1, int(std::ceil(std::min(maxY, float(target.height) + 1))));
  if (x0 >= x1 || y0 >= y1) return;

  bool outline = paint.shader == MeshShader::Outline;
  UvGradient gradient = outline ? GradientOf(*v[0], *v[1], *v[2]) : UvGradient{};
  OutlineInputs inputs = outline ? OutlineOf(*v[0], paint.channels) : OutlineInputs{};
  // Entry k belongs to the edge opposite vertex k, matching w[k] below. With equal winding, two
  // triangles on either side of a shared edge run along it in opposite directions, so just one
  // owns its ties.
  bool owns[3] = {OwnsTies(p[1], p[2]), OwnsTies(p[2], p[0]), OwnsTies(p[0], p[1])};
  Rgba tint[3] = {ToRgba(v[0]->color), ToRgba(v[1]->color), ToRgba(v[2]->color)};
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = target.data + size_t(y) * size_t(target.stride);
    for (int x = x0; x < x1; ++x) {
      ScreenPoint c{float(x) + 0.5f, float(y) + 0.5f};
      float w[3] = {Edge(p[1], p[2], c), Edge(p[2], p[0], c), Edge(p[0], p[1], c)};
      bool inside = true;
      for (int k = 0; k < 3 && inside; ++k) inside = w[k] > 0 || (w[k] == 0 && owns[k]);
      if (!inside) continue;
      // The three edge values add up to the area, so these weights sum to 1; values of 50, 25 and
      // 25 give 0.5, 0.25 and 0.25.
      float b0 = w[0] / area, b1 = w[1] / area, b2 = w[2] / area;
      float u = v[0]->uv0.x * b0 + v[1]->uv0.x * b1 + v[2]->uv0.x * b2;
      float t = v[0]->uv0.y * b0 + v[1]->uv0.y * b1 + v[2]->uv0.y * b2;
      Rgba color = tint[0] * b0 + tint[1] * b1 + tint[2] * b2;
      // Unpremultiplied tint: the texture carries the coverage, the vertex colour its colour.
      Rgba straight = color.a > 0 ? Rgba{color.r / color.a, color.g / color.a, color.b / color.a, color.a} : Rgba{};
      Rgba out;
      if (outline) {
        out = OutlineShade(paint.texture, inputs, gradient, u, t, straight);
      } else {
        Rgba s = Sample(paint.texture, u, t);
        out = {s.r * straight.r * straight.a, s.g * straight.g * straight.a, s.b * straight.b * straight.a, s.a * straight.a};
      }
      if (out.a <= 0) continue;
      Blend(row + size_t(x) * 4, out * paint.alpha);
    }
  }
}

}  // namespace

MeshShader MeshShaderNamed(const std::string& shaderName) {
  return shaderName == Shader::kOutlineUI ? MeshShader::Outline : MeshShader::Default;
}

// Narrows the clip rectangle in the caller's target, which keeps pixel writes inside the image.
// One or two vertices left over at the end are ignored.
void DrawMeshTriangles(const std::vector<UIVertex>& triangles, const RectFrame& frame, const MeshPaint& paint, MeshTarget& target) {
  target.clipX0 = std::max(target.clipX0, 0);
  target.clipY0 = std::max(target.clipY0, 0);
  target.clipX1 = std::min(target.clipX1, target.width);
  target.clipY1 = std::min(target.clipY1, target.height);
  for (size_t i = 0; i + 3 <= triangles.size(); i += 3) DrawTriangle(triangles[i], triangles[i + 1], triangles[i + 2], frame, paint, target);
}

MeshTexture SpriteTexture(const Sprite& sprite) {
  const auto& texture = sprite.GetTexture();
  SpriteRect r = sprite.Rect();
  // The sprite's rectangle must lie wholly inside the texture, otherwise the copy would read
  // outside its pixels. The empty result has zero size, which Sample treats as white.
  if (!texture || texture->Pixels().empty() || r.width <= 0 || r.height <= 0 || r.x < 0 || r.y < 0 ||
      r.x + r.width > texture->Width() || r.y + r.height > texture->Height())
    return {};
  MeshTexture out{r.width, r.height, std::vector<uint8_t>(size_t(r.width) * size_t(r.height) * 4)};
  const auto& pixels = texture->Pixels();
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x) {
      const uint8_t* p = &pixels[size_t(((r.y + y) * texture->Width() + r.x + x) * 4)];
      uint8_t* q = &out.rgba[(size_t(y) * size_t(r.width) + size_t(x)) * 4];
      // Integer division rounds down: 200 at alpha 128 becomes 100. Full alpha leaves the colour
      // unchanged.
      for (int k = 0; k < 3; ++k) q[k] = uint8_t(p[k] * p[3] / 255);
      q[3] = p[3];
    }
  return out;
}

}  // namespace sprout::engine
