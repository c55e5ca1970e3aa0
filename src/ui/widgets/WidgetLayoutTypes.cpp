/*
 * Registers the widget types and their settable members by name for use in layouts. A static
 * initialiser at the end makes the call at start-up, and a flag turns later calls into no-ops.
 * Field binds a member directly, while Property goes through a function.
 */
#include "ui/widgets/WidgetLayoutTypes.h"

#include <string>

#include "engine/ui/LayoutTypes.h"
#include "ui/widgets/Outline.h"
#include "ui/widgets/UIFivePolygon.h"
#include "ui/widgets/UIScrollViewLoop.h"

namespace sprout {

void RegisterUiWidgetLayoutTypes() {
  // Initialised with a constant, so it is ready even when the call comes from a static
  // initialiser.
  static bool done = false;
  if (done) return;
  done = true;
  using namespace engine;

  // A plain layer, so a list's item template can carry one for the scroll view's pool.
  LayoutType<UILayer>("UILayer").Property("layerName", &UILayer::SetLayerName);
  // The pool, the count and the listener are not offered here; they are set through the
  // component's methods.
  LayoutType<UIScrollViewLoop>("UIScrollViewLoop")
      .Field("mScroll", &UIScrollViewLoop::mScroll)
      .Field("mViewport", &UIScrollViewLoop::mViewport)
      .Field("mGridLayout", &UIScrollViewLoop::mGridLayout);

  LayoutType<Outline>("Outline")
      .Property("OutlineColor", &Outline::SetOutlineColor)
      .Property("OutlineWidth", &Outline::SetOutlineWidth);

  LayoutType<UIFivePolygon>("UIFivePolygon")
      .Property("color", &UIFivePolygon::SetColor)
      .Field("raycastTarget", &UIFivePolygon::raycastTarget)
      .Field("fill", &UIFivePolygon::fill)
      .Field("thickness", &UIFivePolygon::thickness)
      .Property(std::string("sides"), std::function<void(UIFivePolygon&, int)>([](UIFivePolygon& p, int sides) {
                  // Reports a bad count as an error, where OnPopulateMesh would just draw nothing.
                  if (sides < 1 || sides > UIFivePolygon::kMaxSides)
                    throw LayoutError("expected 1 to " + std::to_string(UIFivePolygon::kMaxSides) + " corners");
                  p.sides = sides;
                  // Keeps the factors already set and adds zeros, with one extra entry to close
                  // the shape: 5 sides need 6.
                  p.VerticesDistances.resize(size_t(sides) + 1, 0.0f);
                }))
      .Field("rotation", &UIFivePolygon::rotation)
      .Field("VerticesDistances", &UIFivePolygon::VerticesDistances);
}

// Layouts are read before any script runs, so the types are there from start-up.
static const bool registeredAtStart = (RegisterUiWidgetLayoutTypes(), true);

}  // namespace sprout
