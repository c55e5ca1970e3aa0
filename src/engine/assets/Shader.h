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
  // Clip shaders: draw only inside the world rectangle "_ClipRect" (while "_Threshold" is above 0)
  // or "_Area", each a 4-vector (left, bottom, right, top).
  static constexpr const char* kClipRectUI = "UI/Clip Rect";
  static constexpr const char* kClipAreaUI = "UI/Clip Area";
  // The darkening post-process: dark outside a soft spot at "_Pos" (0..1 of the picture) of
  // radius "_Size" (a fraction of the picture's height) and edge "_EdgeBlurLength".
  static constexpr const char* kNightSpot = "UI/Night Spot";
  // The keyword that makes the standard UI shader clip to "_ClipRect".
  static constexpr const char* kClipRectKeyword = "UI_CLIP_TO_RECT";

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
