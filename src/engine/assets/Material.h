#pragma once

#include <map>
#include <string>

#include "engine/assets/Asset.h"

namespace sprout::engine {

// A shader by name plus its numeric parameters.
class Material : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Material;

  Material(std::string name, std::string shaderName, std::map<std::string, float> floats = {})
      : Asset(std::move(name)), shaderName_(std::move(shaderName)), floats_(std::move(floats)) {}
  AssetType Type() const override { return kType; }

  const std::string& ShaderName() const { return shaderName_; }
  float GetFloat(const std::string& key, float fallback = 0) const {
    auto it = floats_.find(key);
    return it == floats_.end() ? fallback : it->second;
  }
  void SetFloat(const std::string& key, float value) { floats_[key] = value; }

 protected:
  void ReleaseData() override { floats_.clear(); }

 private:
  std::string shaderName_;
  std::map<std::string, float> floats_;
};

}  // namespace sprout::engine
