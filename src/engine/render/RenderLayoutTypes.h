#pragma once

#include <memory>
#include <string>

#include "engine/assets/Material.h"

namespace sprout::engine {

// The built-in material resource a layout names ("Materials/Night"); a layout error when missing.
std::shared_ptr<Material> LayoutMaterial(const std::string& name);

// Registers the renderers for layouts (called before the first instantiation).
void RegisterRenderLayoutTypes();

}  // namespace sprout::engine
