#pragma once

#include "engine/ui/MeshRaster.h"

namespace sprout::engine {

class Renderer;

// Fills one renderer's pixels into the target (world units are target pixels, y up), through its
// material's built-in shader: clip shaders keep only what lies inside their rectangle.
void DrawRenderer(const Renderer& renderer, MeshTarget target);

}  // namespace sprout::engine
