/*
 * Keeps one shared Shader per name for the life of the process; entries are added but not removed.
 */
#include "engine/assets/Shader.h"

#include <map>

namespace sprout::engine {

namespace {

using Registry = std::map<std::string, std::shared_ptr<Shader>, std::less<>>;

// The built-in shaders are registered on first use, before any lookup can see the map.
Registry& Shaders() {
  static Registry registry = [] {
    Registry builtin;
    for (const char* name : {Shader::kDefaultUI, Shader::kOutlineUI, Shader::kClipRectUI, Shader::kClipAreaUI, Shader::kNightSpot})
      builtin.emplace(name, std::make_shared<Shader>(name));
    return builtin;
  }();
  return registry;
}

}  // namespace

std::shared_ptr<Shader> Shader::Find(const std::string& name) {
  Registry& shaders = Shaders();
  auto it = shaders.find(name);
  return it == shaders.end() ? nullptr : it->second;
}

std::shared_ptr<Shader> Shader::Register(const std::string& name) {
  // operator[] adds a null entry for a new name, which the next line fills; Find() adds nothing.
  auto& shader = Shaders()[name];
  if (!shader) shader = std::make_shared<Shader>(name);
  return shader;
}

}  // namespace sprout::engine
