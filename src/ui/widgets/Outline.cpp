/*
 * Grows each triangle of a graphic's mesh outward and stores what the outline shader needs in the
 * vertices themselves. ModifyMesh pulls the vertices into m_VertexCache, ApplyOutline rewrites
 * them three at a time, and the result replaces the mesh. A triangle is measured before its
 * corners move, because all three need the original bounds. The setters store a value and call
 * MarkDirty, while Start chooses the material and opens the canvas channels.
 */
#include "ui/widgets/Outline.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/assets/BuiltinAssets.h"
#include "engine/ui/Canvas.h"

namespace sprout {

using engine::UIVertex;
using engine::Vector2;

namespace {

Vector2 XY(const engine::Vector3& v) { return {v.x, v.y}; }
Vector2 XY(const engine::Vector4& v) { return {v.x, v.y}; }
float Length(Vector2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
// |normalised(v) · (1, 0)|; a zero vector normalises to zero.
float Horizontalness(Vector2 v) {
  float length = Length(v);
  return length > 0 ? std::abs(v.x / length) : 0;
}

struct Triangle {
  Vector2 triX, uvX, triY, uvY;
  Vector2 centre, uvMin, uvMax;
};

// Compares only edges a-b and b-c: the more horizontal one becomes the X edge, the other the Y
// edge, and a tie makes b-c the X edge. For (0,0), (0,10), (10,10), a-b scores 0 and b-c scores 1,
// so triX is (10,0) and triY is (0,10).
Triangle Measure(const UIVertex& a, const UIVertex& b, const UIVertex& c) {
  Triangle t;
  float minX = std::min({a.position.x, b.position.x, c.position.x}), maxX = std::max({a.position.x, b.position.x, c.position.x});
  float minY = std::min({a.position.y, b.position.y, c.position.y}), maxY = std::max({a.position.y, b.position.y, c.position.y});
  // The middle of the bounding box, not the mean of the corners, so each corner of an axis-aligned
  // right triangle is pushed outward on both axes.
  t.centre = {(minX + maxX) * 0.5f, (minY + maxY) * 0.5f};
  Vector2 eab = XY(b.position) - XY(a.position), ebc = XY(c.position) - XY(b.position);
  Vector2 uvab = XY(b.uv0) - XY(a.uv0), uvbc = XY(c.uv0) - XY(b.uv0);
  if (Horizontalness(eab) > Horizontalness(ebc)) t.triX = eab, t.uvX = uvab, t.triY = ebc, t.uvY = uvbc;
  else t.triX = ebc, t.uvX = uvbc, t.triY = eab, t.uvY = uvab;
  t.uvMin = {std::min({a.uv0.x, b.uv0.x, c.uv0.x}), std::min({a.uv0.y, b.uv0.y, c.uv0.y})};
  t.uvMax = {std::max({a.uv0.x, b.uv0.x, c.uv0.x}), std::max({a.uv0.y, b.uv0.y, c.uv0.y})};
  return t;
}

// Texture change per unit along an edge; an edge of no length has none (instead of dividing by 0).
Vector2 PerUnit(Vector2 uvDelta, Vector2 edge) {
  float length = Length(edge);
  return length > 0 ? uvDelta * (1 / length) : Vector2{};
}

void SetNewPosAndUV(UIVertex& v, const Triangle& t, float width, engine::Color color) {
  float dx = v.position.x > t.centre.x ? width : -width;
  float dy = v.position.y > t.centre.y ? width : -width;
  v.position.x += dx;
  v.position.y += dy;
  // The move is along the axis but PerUnit follows the edge, so an edge running toward negative x
  // flips the sign. With triX (-10,0), uvX (-0.5,0) and dx 2, the change is -0.05 × (2 × -1) =
  // +0.1.
  float sx = t.triX.x > 0 ? 1.0f : -1.0f;
  float sy = t.triY.y > 0 ? 1.0f : -1.0f;
  Vector2 uv = XY(v.uv0) + PerUnit(t.uvX, t.triX) * (dx * sx) + PerUnit(t.uvY, t.triY) * (dy * sy);
  v.uv0.x = uv.x;
  v.uv0.y = uv.y;
  v.uv1 = {t.uvMin.x, t.uvMin.y, 0, 0};
  v.uv2 = {t.uvMax.x, t.uvMax.y, 0, 0};
  v.uv3 = {color.r, color.g, 0, 0};
  v.tangent = {0, 0, color.b, color.a};
  v.normal = {0, 0, width};
}

}  // namespace

void Outline::SetOutlineColor(engine::Color color) {
  m_OutlineColor = color;
  MarkDirty();
}

void Outline::SetOutlineWidth(int width) {
  m_OutlineWidth = width;
  MarkDirty();
}

std::shared_ptr<engine::Material> Outline::LoadOutlineMat() {
  try {
    if (auto material = engine::BuiltinAssets::Load<engine::Material>(kMaterialPath)) return material;
    engine::LogWarning(std::string("Outline: no built-in material \"") + kMaterialPath + "\"; drawing with the outline shader itself");
  } catch (const std::exception& e) {
    engine::LogWarning(std::string("Outline: ") + e.what() + "; drawing with the outline shader itself");
  }
  // The outline still shows: a material of our own that names the same shader.
  static auto fallback = std::make_shared<engine::Material>("Outline", kShaderName);
  // Static, so each call that falls back returns the same material object.
  return fallback;
}

void Outline::Start() {
  engine::Graphic* g = graphic();
  // A material that already uses the outline shader is kept, along with its own settings.
  if (g && (!g->GetMaterial() || g->GetMaterial()->ShaderName() != kShaderName)) g->SetMaterial(LoadOutlineMat());
  RefreshOutline();
}

void Outline::RefreshOutline() {
  engine::Graphic* g = graphic();
  if (!g) return;
  // OR-ed in, so channels that are already switched on stay on.
  if (engine::Canvas* canvas = g->GetCanvas()) canvas->additionalShaderChannels |= kShaderChannels;
}

void Outline::ModifyMesh(engine::MeshBuilder& mesh) {
  mesh.GetUIVertexStream(m_VertexCache);
  ApplyOutline();
  mesh.Clear();
  mesh.AddUIVertexTriangleStream(m_VertexCache);
  m_VertexCache.clear();
}

void Outline::ApplyOutline() {
  float width = float(m_OutlineWidth);
  // One or two vertices left over after the last full triangle pass through unchanged.
  for (size_t i = 0; i + 3 <= m_VertexCache.size(); i += 3) {
    UIVertex& a = m_VertexCache[i];
    UIVertex& b = m_VertexCache[i + 1];
    UIVertex& c = m_VertexCache[i + 2];
    Triangle t = Measure(a, b, c);
    for (UIVertex* v : {&a, &b, &c}) SetNewPosAndUV(*v, t, width, m_OutlineColor);
  }
}

}  // namespace sprout
