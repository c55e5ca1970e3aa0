/*
 * Lays out child rectangles by index: ColumnCount settles the row length, then Arrange writes the
 * anchors, size and position of the active children.
 */
#include "engine/ui/GridLayoutGroup.h"

#include <algorithm>
#include <cmath>

#include "engine/Node.h"
#include "engine/ui/RectTransform.h"

namespace sprout::engine {

int GridLayoutGroup::ColumnCount(int childCount, float width) const {
  int columns = 1;
  switch (constraint) {
    case Constraint::FixedColumnCount: columns = constraintCount; break;
    case Constraint::FixedRowCount:
      // Seven children in 3 rows need ceil(7 / 3) = 3 columns.
      columns = constraintCount > 0 ? int(std::ceil(float(childCount) / float(constraintCount))) : 1;
      break;
    case Constraint::Flexible:
      // A row has one gap fewer than cells, so one spacing is added to the width: 320 wide with
      // cells of 100 and gaps of 10 gives 330 / 110 = 3.
      columns = cellSize.x + spacing.x > 0 ? int(std::floor((width - float(padding.left + padding.right) + spacing.x) / (cellSize.x + spacing.x))) : 1;
      break;
  }
  // Arrange divides by this, so it must not be 0.
  return std::max(columns, 1);
}

void GridLayoutGroup::Arrange() {
  std::vector<RectTransform*> cells;
  for (Node* child : node().Children())
    if (child->ActiveSelf())
      if (auto* rt = child->GetComponent<RectTransform>()) cells.push_back(rt);
  auto* own = node().GetComponent<RectTransform>();
  int columns = ColumnCount(int(cells.size()), own ? own->Size().x : 0);
  for (size_t i = 0; i < cells.size(); ++i) {
    RectTransform* cell = cells[i];
    int column = int(i) % columns, row = int(i) / columns;
    cell->SetAnchorMin({0, 1});
    cell->SetAnchorMax({0, 1});
    cell->SetSizeDelta(cellSize);
    Vector2 pivot = cell->Pivot();
    // The position is that of the pivot: in column 1 with that spacing, no padding and a centred
    // pivot, x is 110 + 50 = 160.
    cell->SetAnchoredPosition({float(padding.left) + float(column) * (cellSize.x + spacing.x) + cellSize.x * pivot.x,
                               -(float(padding.top) + float(row) * (cellSize.y + spacing.y) + cellSize.y * (1 - pivot.y))});
  }
}

}  // namespace sprout::engine
