/*
 * Keeps one table of 32 layer names for the whole program and turns names into indices and bit
 * masks. Lookups scan from index 0, so when two layers share a name the lower one wins.
 */
#include "engine/ui/RenderLayers.h"

#include <array>

namespace sprout::engine {

namespace {
constexpr int kFixedLayers = 8;

std::array<std::string, 32>& Names() {
  static std::array<std::string, 32> names = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
  return names;
}
}  // namespace

int RenderLayers::NameToLayer(const std::string& name) {
  // Unnamed slots hold empty strings, so an empty name would otherwise match one.
  if (name.empty()) return -1;
  auto& names = Names();
  for (int i = 0; i < 32; ++i)
    if (names[i] == name) return i;
  return -1;
}

std::string RenderLayers::LayerToName(int layer) { return layer >= 0 && layer < 32 ? Names()[layer] : std::string(); }

bool RenderLayers::SetLayerName(int layer, const std::string& name) {
  if (layer < kFixedLayers || layer >= 32) return false;
  Names()[layer] = name;
  return true;
}

unsigned RenderLayers::GetMask(const std::string& name) {
  int layer = NameToLayer(name);
  return layer < 0 ? 0u : 1u << layer;
}

}  // namespace sprout::engine
