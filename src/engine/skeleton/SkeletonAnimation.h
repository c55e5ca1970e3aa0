#pragma once

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"

namespace sprout::engine {

// Poses a skeleton every frame: its animation state advances by the frame's scaled time and is
// applied, then the bones' world transforms are worked out.
class SkeletonAnimation : public Component {
 public:
  // Replaces the skeleton; false (and an error line) when the data or atlas cannot make one.
  bool Initialize(std::shared_ptr<const SkeletonData> data, std::shared_ptr<SpriteAtlas> atlas);
  // From the text of a skeleton file.
  bool Initialize(const std::string& json, std::shared_ptr<SpriteAtlas> atlas);
  bool IsValid() const { return skeleton_ != nullptr; }

  Skeleton* GetSkeleton() { return skeleton_.get(); }
  // Reads as gone once Initialize replaces the skeleton or this component is destroyed.
  std::weak_ptr<Skeleton> SkeletonHandle() const { return skeleton_; }
  AnimationState* GetAnimationState() { return state_.get(); }

  float timeScale = 1;

  void Update() override;

 private:
  std::shared_ptr<Skeleton> skeleton_;
  std::unique_ptr<AnimationState> state_;
};

}  // namespace sprout::engine
