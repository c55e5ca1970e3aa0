#pragma once

#include <string>

namespace sprout::engine {

// The 32 render layers nodes draw in. The first few have fixed names; the rest may be named by
// the game before use.
struct RenderLayers {
  static constexpr int kDefault = 0;
  static constexpr int kUI = 5;

  // -1 for a name that names no layer.
  static int NameToLayer(const std::string& name);
  // Empty for an unnamed or out-of-range layer.
  static std::string LayerToName(int layer);
  // Names a free layer; false when the layer is out of range or fixed.
  static bool SetLayerName(int layer, const std::string& name);
  static unsigned GetMask(const std::string& name);
};

}  // namespace sprout::engine
