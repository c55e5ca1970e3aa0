/*
 * Stores a material's parameters by name, in one map per value type, next to a shared shader and a
 * set of keywords. The constructor gets the shader from the registry, so materials naming the same
 * shader share one object. Setters overwrite or add, and getters return a copy or the caller's
 * fallback. The maps are independent: a float and a colour may use the same key without touching
 * each other.
 */
#pragma once

#include <map>
#include <set>
#include <string>

#include "engine/Math.h"
#include "engine/assets/Asset.h"
#include "engine/assets/Shader.h"

namespace sprout::engine {

// A shader plus its parameters (floats, 4-vectors, colours) and the shader keywords switched on.
// Naming a shader makes it known to the shader lookup.
class Material : public Asset {
 public:
  static constexpr AssetType kType = AssetType::Material;

  // Register() creates the shader when the name is new, so shader_ is not null and ShaderName()
  // can dereference it.
  Material(std::string name, std::string shaderName, std::map<std::string, float> floats = {})
      : Asset(std::move(name)), shader_(Shader::Register(shaderName)), floats_(std::move(floats)) {}
  // A copy of `source` under its own name, for a renderer that changes its material alone.
  Material(const Material& source, std::string name)
      : Asset(std::move(name)),
        shader_(source.shader_),
        floats_(source.floats_),
        vectors_(source.vectors_),
        colors_(source.colors_),
        keywords_(source.keywords_) {}
  AssetType Type() const override { return kType; }

  const std::string& ShaderName() const { return shader_->Name(); }
  const std::shared_ptr<Shader>& GetShader() const { return shader_; }

  float GetFloat(const std::string& key, float fallback = 0) const { return Find(floats_, key, fallback); }
  void SetFloat(const std::string& key, float value) { floats_[key] = value; }
  // Tells an unset vector from one whose value happens to equal the fallback of GetVector().
  bool HasVector(const std::string& key) const { return vectors_.count(key) != 0; }
  Vector4 GetVector(const std::string& key, Vector4 fallback = {}) const { return Find(vectors_, key, fallback); }
  void SetVector(const std::string& key, Vector4 value) { vectors_[key] = value; }
  Color GetColor(const std::string& key, Color fallback = {}) const { return Find(colors_, key, fallback); }
  void SetColor(const std::string& key, Color value) { colors_[key] = value; }

  // Keywords are a set, not a count: enabling one twice and disabling it once leaves it off.
  void EnableKeyword(const std::string& keyword) { keywords_.insert(keyword); }
  void DisableKeyword(const std::string& keyword) { keywords_.erase(keyword); }
  bool IsKeywordEnabled(const std::string& keyword) const { return keywords_.count(keyword) != 0; }

 protected:
  // The shader is kept, so ShaderName() still works after release, while the getters go back to
  // their fallbacks.
  void ReleaseData() override {
    floats_.clear();
    vectors_.clear();
    colors_.clear();
    keywords_.clear();
  }

 private:
  template <typename Map, typename V>
  static V Find(const Map& map, const std::string& key, V fallback) {
    // find() keeps reads from adding keys, which operator[] would do.
    auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
  }

  std::shared_ptr<Shader> shader_;
  std::map<std::string, float> floats_;
  std::map<std::string, Vector4> vectors_;
  std::map<std::string, Color> colors_;
  std::set<std::string> keywords_;
};

}  // namespace sprout::engine
