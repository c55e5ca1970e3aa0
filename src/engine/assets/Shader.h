#pragma once

#include <memory>
#include <string>

#include "engine/Object.h"

namespace sprout::engine {

// A shader by name. The headless engine draws nothing with it, but materials name theirs and scripts
// look them up, so the engine keeps one shader per name it knows: its built-in ones and every one a
// material has named. Main thread only, like every engine object.
class Shader : public Object {
 public:
  // The shader the UI draws with when a graphic has no material.
  static constexpr const char* kDefaultUI = "UI/Default";
  // The outline effect's shader: the picture inside a triangle's texture bounds, an outline around it.
  static constexpr const char* kOutlineUI = "UI/Outline";

  explicit Shader(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }

  // The shader known under `name`, or null.
  static std::shared_ptr<Shader> Find(const std::string& name);
  // The shader under `name`, made known on first use.
  static std::shared_ptr<Shader> Register(const std::string& name);

 private:
  std::string name_;
};

}  // namespace sprout::engine
