/*
 * Tells whether a canvas starts a sorting group; the search begins at the parent node, so a canvas
 * does not find itself.
 */
#include "engine/ui/Canvas.h"

#include "engine/Node.h"

namespace sprout::engine {

bool Canvas::IsSortingRoot() const {
  if (overrideSorting) return true;
  Node* parent = node().Parent();
  return !parent || !parent->GetComponentInParent<Canvas>();
}

}  // namespace sprout::engine
