#pragma once

#include <map>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/assets/Shader.h"

namespace sprout::engine {

// A shader plus its numeric parameters. Naming a shader makes it known to the shader lookup.
class Material : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Material;

  Material(std::string name, std::string shaderName, std::map<std::string, float> floats = {})
      : Asset(std::move(name)), shader_(Shader::Register(shaderName)), floats_(std::move(floats)) {}
  AssetType Type() const override { return kType; }

  const std::string& ShaderName() const { return shader_->Name(); }
  const std::shared_ptr<Shader>& GetShader() const { return shader_; }
  float GetFloat(const std::string& key, float fallback = 0) const {
    auto it = floats_.find(key);
    return it == floats_.end() ? fallback : it->second;
  }
  void SetFloat(const std::string& key, float value) { floats_[key] = value; }

 protected:
  void ReleaseData() override { floats_.clear(); }

 private:
  std::shared_ptr<Shader> shader_;
  std::map<std::string, float> floats_;
};

}  // namespace sprout::engine
