/*
 * Ties a skeleton and its animation state to a node and drives both once per frame. Either form of
 * Initialize must succeed first; until then Update does nothing.
 */
#include "engine/skeleton/SkeletonAnimation.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Time.h"

namespace sprout::engine {

bool SkeletonAnimation::Initialize(std::shared_ptr<const SkeletonData> data, std::shared_ptr<SpriteAtlas> atlas) {
  std::string error;
  auto skeleton = Skeleton::Create(data, std::move(atlas), error);
  if (!skeleton) {
    LogError("Skeleton of " + node().Name() + " not made: " + error);
    return false;
  }
  // Assigned only after success, so a failed call keeps the previous skeleton and state.
  skeleton_ = std::move(skeleton);
  state_ = std::make_unique<AnimationState>(std::move(data));
  return true;
}

bool SkeletonAnimation::Initialize(const std::string& json, std::shared_ptr<SpriteAtlas> atlas) {
  std::string error;
  auto data = SkeletonData::Parse(json, error);
  if (!data) {
    LogError("Skeleton of " + node().Name() + " not read: " + error);
    return false;
  }
  return Initialize(std::move(data), std::move(atlas));
}

void SkeletonAnimation::Update() {
  if (!skeleton_) return;
  // This scale multiplies with the state's own `timeScale`.
  state_->Update(Time::deltaTime * timeScale);
  state_->Apply(*skeleton_);
  skeleton_->UpdateWorldTransform();
}

}  // namespace sprout::engine
