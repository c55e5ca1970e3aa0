#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "lua/Callback.h"

namespace sprout {

// Dresses the skeletal character on the child node "Spine" with weapon pictures from an atlas at
// run time, and plays its animations.
class SpineWeapon : public engine::Component {
 public:
  using Action = lua::Callback<void()>;

  // A slot by its skeleton and index: a skeleton replaced since (the same animation
  // re-initialised, or the child "Spine" swapped) is gone, and its slots with it.
  struct HungSlot {
    std::weak_ptr<engine::Skeleton> skeleton;
    size_t index = 0;
  };
  // Slots currently showing a picture this component hung there.
  std::vector<HungSlot> allNode;
  engine::Ref<engine::SkeletonAnimation> spAnim;

  void OnPlayAction(const std::string& action, bool loop);
  void OnLaodWeapon(const std::string& path, const std::string& name, const std::string& parent, Action action);
  void OnLaodTowWeapon(const std::string& path, const std::string& name1, const std::string& parent1,
                       const std::string& name2, const std::string& parent2, Action action);
  // One picture (one shared attachment) in two slots.
  void OnLaodTowParent(const std::string& path, const std::string& name, const std::string& parent1,
                       const std::string& parent2, Action action);

  void Start() override { FindAnimation(); }

 private:
  struct Hang {
    std::string region;
    std::vector<std::string> slots;
  };
  engine::SkeletonAnimation* FindAnimation();
  void ClearHung();
  void Load(const std::string& path, std::vector<Hang> hangs, Action action);
  // False when a region or slot is not there; what was hung before it stays.
  bool HangAll(const engine::SpriteAtlas& atlas, const std::vector<Hang>& hangs);
};

}  // namespace sprout
