#pragma once

#include <vector>

#include "engine/ui/Graphic.h"

namespace sprout {

// A regular polygon whose corners can each be pulled in toward the centre (a polygon chart),
// filled or as a ring, in the graphic's colour, centred on the rectangle's pivot. Its mesh is
// rebuilt every frame.
class UIFivePolygon : public engine::Graphic {
 public:
  // More corners than any chart needs; a larger count draws nothing instead of exhausting memory.
  static constexpr int kMaxSides = 1024;

  UIFivePolygon();

  bool fill = true;
  // Ring width (ring mode only); clamped every frame to [0, size × 0.5].
  float thickness = 5;
  int sides = 3;
  // Degrees, of the first corner.
  float rotation = 0;
  // Radius factor per corner; the entry at `sides` closes the shape (a copy of entry 0).
  std::vector<float> VerticesDistances;
  // Diameter the radius comes from: the smaller side of the rectangle, taken every frame.
  float size = 0;

  // 1-based; indices outside 1..sides change nothing.
  void SetVerticesDistances(int index, float distances);

  void Update() override;

 protected:
  void OnPopulateMesh(engine::MeshBuilder& mesh) override;

 private:
  engine::UIVertex vbo[4];
};

}  // namespace sprout
