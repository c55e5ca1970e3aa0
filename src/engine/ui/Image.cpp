/*
 * Draws the image as one quad, trimmed for straight fills, or as a triangle fan for radial ones.
 * Both cut the texture coordinates together with the shape, so a partial fill hides part of the
 * picture instead of squeezing it.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/ui/RectTransform.h"

namespace sprout::engine {

void Image::SetFillAmount(float amount) {
  // NaN passes through clamp and never equals the stored amount, so it is turned into 0 first.
  float clamped = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
  if (clamped == fillAmount_) return;
  fillAmount_ = clamped;
  SetVerticesDirty();
}

void Image::OnPopulateMesh(MeshBuilder& mesh) {
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Rect r = rt->GetRect();
  Color32 c = Color32::From(GetColor());
  if (type == Type::Simple || fillMethod != FillMethod::Radial360) {
    float x0 = r.x, x1 = r.xMax(), y0 = r.y, y1 = r.yMax();
    float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
    if (type == Type::Filled) {
      if (fillAmount_ <= 0) return;
      if (fillMethod == FillMethod::Horizontal) {
        // A quarter fill of a 200 wide rectangle ends 50 from the left, at u 0.25.
        if (fillOrigin == 0) x1 = x0 + r.width * fillAmount_, u1 = fillAmount_;
        else x0 = x1 - r.width * fillAmount_, u0 = 1 - fillAmount_;
      } else {
        if (fillOrigin == 0) y1 = y0 + r.height * fillAmount_, v1 = fillAmount_;
        else y0 = y1 - r.height * fillAmount_, v0 = 1 - fillAmount_;
      }
    }
    UIVertex quad[4] = {Vertex(x0, y0, c, u0, v0), Vertex(x0, y1, c, u0, v1), Vertex(x1, y1, c, u1, v1), Vertex(x1, y0, c, u1, v0)};
    mesh.AddUIVertexQuad(quad);
    return;
  }
  // Radial: a fan around the centre, out to the rectangle's edge, in steps of at most 10 degrees.
  if (fillAmount_ <= 0) return;
  Vector2 centre = r.center();
  // Angles grow anticlockwise from the right, so the top is a quarter turn and origin 1 starts at
  // the right. A clockwise sweep is therefore negative.
  float start = std::numbers::pi_v<float> * 0.5f - float(fillOrigin) * std::numbers::pi_v<float> * 0.5f;
  float sweep = 2 * std::numbers::pi_v<float> * fillAmount_ * (fillClockwise ? -1.0f : 1.0f);
  // A fill of 0.26 sweeps 93.6 degrees and takes 10 steps.
  int steps = std::max(1, int(std::ceil(std::abs(sweep) / (std::numbers::pi_v<float> / 18))));
  auto edge = [&](float angle) {
    float dx = std::cos(angle), dy = std::sin(angle);
    float tx = dx != 0 ? (r.width * 0.5f) / std::abs(dx) : 1e30f;
    float ty = dy != 0 ? (r.height * 0.5f) / std::abs(dy) : 1e30f;
    // The nearer side stops the ray: at 45 degrees in a 200 by 100 rectangle the top does, 50
    // across and 50 up.
    float t = std::min(tx, ty);
    return Vector2{centre.x + dx * t, centre.y + dy * t};
  };
  auto uv = [&](Vector2 p) { return Vector2{r.width ? (p.x - r.x) / r.width : 0, r.height ? (p.y - r.y) / r.height : 0}; };
  int hub = mesh.VertexCount();
  mesh.AddVert(Vertex(centre.x, centre.y, c, 0.5f, 0.5f));
  for (int i = 0; i <= steps; ++i) {
    Vector2 p = edge(start + sweep * float(i) / float(steps));
    Vector2 t = uv(p);
    mesh.AddVert(Vertex(p.x, p.y, c, t.x, t.y));
    // Rim point i is vertex hub + 1 + i, so this joins the centre to the previous and current
    // points.
    if (i > 0) mesh.AddTriangle(hub, hub + i, hub + i + 1);
  }
}

}  // namespace sprout::engine
