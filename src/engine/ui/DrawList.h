#pragma once

#include <vector>

#include "engine/ui/RectTransform.h"

namespace sprout::engine {

class Camera;
class Canvas;
class Graphic;
class Node;

// One graphic as it will be drawn: where, how opaque, clipped to what, and whether pointers hit it.
struct DrawItem {
  Graphic* graphic = nullptr;
  RectFrame frame;
  float alpha = 1;            // product of the canvas groups above it
  bool clipped = false;
  Rect clip;                  // world rectangle it is clipped to, when clipped
  bool raycastable = false;   // a ray-cast target below an enabled ray-caster, not blocked by a group
};

// Every visible graphic of the scene in drawing order: sorting groups by (camera depth, sorting
// order, scene order), each group's graphics in scene order. The last item over a point is the
// one on top.
std::vector<DrawItem> BuildDrawList();
// The ray-cast targets over a screen point, in drawing order (the last is on top).
std::vector<DrawItem> BuildHitList(Vector2 screenPoint);

}  // namespace sprout::engine
