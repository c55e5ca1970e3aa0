#include "ui/widgets/UIFivePolygon.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/RectTransform.h"

namespace sprout {

using engine::Vector2;

UIFivePolygon::UIFivePolygon() : VerticesDistances(size_t(sides) + 1, 0.0f) {}

void UIFivePolygon::SetVerticesDistances(int index, float distances) {
  if (index < 1 || index > sides) return;
  // A list shorter than the corners (a template's, or sides raised since) grows as the rebuild would.
  if (VerticesDistances.size() < size_t(index)) {
    if (sides > kMaxSides) return;
    VerticesDistances.resize(size_t(sides) + 1, 0.0f);
  }
  VerticesDistances[size_t(index) - 1] = distances;
}

void UIFivePolygon::Update() {
  engine::RectTransform* rt = rectTransform();
  Vector2 extent = rt ? rt->Size() : Vector2{};
  size = std::min(extent.x, extent.y);
  // The inner max keeps the upper limit at 0 or more, since std::clamp needs its low bound not to
  // exceed its high one.
  thickness = std::clamp(thickness, 0.0f, std::max(size * 0.5f, 0.0f));
  SetVerticesDirty();
}

void UIFivePolygon::OnPopulateMesh(engine::MeshBuilder& mesh) {
  mesh.Clear();
  if (sides < 1 || sides > kMaxSides) return;
  // A template may set fewer factors than corners: the missing ones are 0.
  if (VerticesDistances.size() < size_t(sides) + 1) VerticesDistances.resize(size_t(sides) + 1, 0.0f);
  VerticesDistances[size_t(sides)] = VerticesDistances[0];

  engine::RectTransform* rt = rectTransform();
  float pivotX = rt ? rt->Pivot().x : 0.5f;
  engine::Color32 color = engine::Color32::From(GetColor());
  Vector2 outer, inner;  // the previous segment's points
  // Runs sides + 1 times. The first quad lies on one line through the origin and covers no area;
  // it only supplies the starting points for the next.
  for (int k = 0; k <= sides; ++k) {
    // Negative: corner k lies opposite the angle's direction.
    float r = -(pivotX * size * VerticesDistances[size_t(k)]);
    float angle = (360.0f / float(sides) * float(k) + rotation) * 0.017453292f;
    float c = std::cos(angle), s = std::sin(angle);
    Vector2 nextOuter{c * r, s * r};
    Vector2 nextInner, fourth;
    if (!fill) {
      // With positive factors r is negative, so adding the thickness moves toward the centre: r =
      // -40 and thickness 5 give -35.
      float ri = thickness + r;
      nextInner = {c * ri, s * ri};
      fourth = inner;
    }
    const Vector2 corners[4] = {outer, nextOuter, nextInner, fourth};
    const Vector2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) vbo[i] = Vertex(corners[i].x, corners[i].y, color, uvs[i].x, uvs[i].y);
    mesh.AddUIVertexQuad(vbo);
    outer = nextOuter;
    inner = nextInner;
  }
}

}  // namespace sprout
