#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace sprout::engine {

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// Arranges the active children of its node in a grid of equal cells, row by row from the top-left
// corner, each late update while enabled.
class GridLayoutGroup : public Component {
 public:
  enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

  RectOffset padding;
  Vector2 cellSize{100, 100};
  Vector2 spacing;
  Constraint constraint = Constraint::Flexible;
  int constraintCount = 2;

  // Cells per row for `childCount` children in a rectangle `width` wide (at least 1).
  int ColumnCount(int childCount, float width) const;
  void Arrange();
  void LateUpdate() override { Arrange(); }
};

}  // namespace sprout::engine
