/*
 * Keeps shader values by name in one map per type. The Find methods return a pointer, null when
 * the name was never set, so a caller can tell a stored 0 from a missing value and turn to the
 * material.
 */
#pragma once

#include <map>
#include <string>

#include "engine/Math.h"

namespace sprout::engine {

// Shader values one renderer draws with over its material's own, without changing the material
// (which other renderers may share).
class MaterialPropertyBlock {
 public:
  void SetFloat(const std::string& key, float value) { floats_[key] = value; }
  void SetVector(const std::string& key, Vector4 value) { vectors_[key] = value; }
  void SetColor(const std::string& key, Color value) { colors_[key] = value; }
  const float* FindFloat(const std::string& key) const { return Find(floats_, key); }
  const Vector4* FindVector(const std::string& key) const { return Find(vectors_, key); }
  const Color* FindColor(const std::string& key) const { return Find(colors_, key); }
  bool IsEmpty() const { return floats_.empty() && vectors_.empty() && colors_.empty(); }
  void Clear() {
    floats_.clear();
    vectors_.clear();
    colors_.clear();
  }

 private:
  // The pointer leads into the map itself: setting the key again changes the value behind it, and
  // Clear leaves it dangling.
  template <typename Map>
  static const typename Map::mapped_type* Find(const Map& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
  }

  // Names are separate per type: a colour set under a name isn't found by FindVector.
  std::map<std::string, float> floats_;
  std::map<std::string, Vector4> vectors_;
  std::map<std::string, Color> colors_;
};

}  // namespace sprout::engine
