#pragma once

#include <memory>
#include <string>

#include "engine/assets/Sprite.h"
#include "engine/ui/Graphic.h"

namespace sprout::engine {

// A sprite (or a plain colour without one) stretched over the rectangle. A filled image shows
// only the part given by its fill amount.
class Image : public Graphic {
 public:
  enum class Type { Simple, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial360 };

  std::shared_ptr<Sprite> sprite;
  // The sprite's resource name, kept for drawing and for scripts when no sprite is loaded.
  std::string spriteName;
  Type type = Type::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  // Horizontal: 0 fills from the left, 1 from the right. Vertical: 0 from the bottom, 1 from the
  // top. Radial: the start angle in quarter turns clockwise from the top.
  int fillOrigin = 0;
  bool fillClockwise = true;

  float FillAmount() const { return fillAmount_; }
  // Clamped to 0..1.
  void SetFillAmount(float amount);

 protected:
  void OnPopulateMesh(MeshBuilder& mesh) override;

 private:
  float fillAmount_ = 1;
};

}  // namespace sprout::engine
