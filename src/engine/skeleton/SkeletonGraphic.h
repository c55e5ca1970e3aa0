#pragma once

#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/MeshRaster.h"

namespace sprout::engine {

// Draws the posed skeleton of the SkeletonAnimation on its node as a UI mesh: every slot's region
// attachment as a textured quad, in slot order, skeleton units scaled by pixelsPerUnit about the
// rectangle's pivot. Its picture holds every region it shows, whatever atlas each came from.
class SkeletonGraphic : public Graphic {
 public:
  float pixelsPerUnit = 100;

  const MeshTexture* OwnMeshTexture() const override { return picture_.width > 0 ? &picture_ : nullptr; }
  void LateUpdate() override;

 protected:
  void OnPopulateMesh(MeshBuilder& mesh) override;

 private:
  MeshTexture picture_;
};

}  // namespace sprout::engine
