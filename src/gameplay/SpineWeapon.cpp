#include "gameplay/SpineWeapon.h"

#include "engine/Log.h"
#include "engine/Node.h"
#include "resources/ResourceManager.h"

namespace sprout {

namespace {
// Atlas pixels to skeleton units.
constexpr float kRegionScale = 0.01f;
}  // namespace

// The lookup is repeated whenever the cached reference comes back null, so a "Spine" child that
// appears after Start is still found by a later call.
engine::SkeletonAnimation* SpineWeapon::FindAnimation() {
  if (engine::SkeletonAnimation* found = spAnim.Get()) return found;
  engine::Node* spine = node().Find("Spine");
  spAnim = spine ? spine->GetComponent<engine::SkeletonAnimation>() : nullptr;
  return spAnim.Get();
}

void SpineWeapon::OnPlayAction(const std::string& action, bool loop) {
  engine::SkeletonAnimation* animation = FindAnimation();
  if (!animation || !animation->GetAnimationState()) {
    engine::LogError("SpineWeapon on " + node().Name() + ": no skeletal animation on its child \"Spine\"");
    return;
  }
  animation->GetAnimationState()->SetAnimation(0, action, loop);
}

void SpineWeapon::OnLaodWeapon(const std::string& path, const std::string& name, const std::string& parent, Action action) {
  Load(path, {{name, {parent}}}, std::move(action));
}

void SpineWeapon::OnLaodTowWeapon(const std::string& path, const std::string& name1, const std::string& parent1,
                                  const std::string& name2, const std::string& parent2, Action action) {
  Load(path, {{name1, {parent1}}, {name2, {parent2}}}, std::move(action));
}

void SpineWeapon::OnLaodTowParent(const std::string& path, const std::string& name, const std::string& parent1,
                                  const std::string& parent2, Action action) {
  Load(path, {{name, {parent1, parent2}}}, std::move(action));
}

void SpineWeapon::ClearHung() {
  for (const HungSlot& hung : allNode) {
    if (std::shared_ptr<engine::Skeleton> skeleton = hung.skeleton.lock()) skeleton->Slots()[hung.index].attachment.reset();
  }
  allNode.clear();
}

// The slots hung before are emptied at once; the new pictures go up when the atlas arrives,
// which may be a later frame.
void SpineWeapon::Load(const std::string& path, std::vector<Hang> hangs, Action action) {
  FindAnimation();
  ClearHung();
  // The callback can outlive this component; the reference then gives null, and neither the
  // pictures nor the action are touched.
  engine::Ref<SpineWeapon> self(this);
  ResourceManager::SynLoadResource(path, [self, path, hangs = std::move(hangs), action](const engine::AssetPtr& asset) {
    SpineWeapon* weapon = self.Get();
    if (!weapon) return;
    auto atlas = std::dynamic_pointer_cast<engine::SpriteAtlas>(asset);
    if (!atlas) {
      engine::LogError("SpineWeapon: \"" + path + "\" is not an atlas");
      return;
    }
    if (weapon->HangAll(*atlas, hangs)) action();
  });
}

bool SpineWeapon::HangAll(const engine::SpriteAtlas& atlas, const std::vector<Hang>& hangs) {
  engine::SkeletonAnimation* animation = FindAnimation();
  engine::Skeleton* skeleton = animation ? animation->GetSkeleton() : nullptr;
  if (!skeleton) {
    engine::LogError("SpineWeapon on " + node().Name() + ": no skeleton to dress");
    return false;
  }
  for (const Hang& hang : hangs) {
    std::shared_ptr<engine::Sprite> region = atlas.GetSprite(hang.region);
    if (!region) {
      engine::LogError("SpineWeapon: the atlas has no region \"" + hang.region + "\"");
      return false;
    }
    auto attachment = std::make_shared<engine::RegionAttachment>(hang.region, region);
    attachment->scaleX = attachment->scaleY = kRegionScale;
    attachment->rotation = 0;
    std::vector<engine::Slot*> slots;
    for (const std::string& name : hang.slots) {
      engine::Slot* slot = skeleton->FindSlot(name);
      if (!slot) {
        engine::LogError("SpineWeapon: the skeleton has no slot \"" + name + "\"");
        return false;
      }
      slots.push_back(slot);
    }
    for (engine::Slot* slot : slots) {
      slot->attachment = attachment;
      allNode.push_back({animation->SkeletonHandle(), size_t(slot - skeleton->Slots().data())});
    }
  }
  return true;
}

}  // namespace sprout
