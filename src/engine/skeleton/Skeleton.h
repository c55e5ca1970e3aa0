#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Sprite.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/skeleton/SkeletonData.h"

namespace sprout::engine {

// A picture hung on a slot: an atlas region placed by offset, rotation and scale in its bone's space.
class RegionAttachment {
 public:
  RegionAttachment(std::string name, std::shared_ptr<Sprite> region) : name_(std::move(name)), region_(std::move(region)) {
    width = float(region_->Rect().width);
    height = float(region_->Rect().height);
  }
  const std::string& Name() const { return name_; }
  const std::shared_ptr<Sprite>& Region() const { return region_; }

  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;

 private:
  std::string name_;
  std::shared_ptr<Sprite> region_;
};

struct Bone {
  const BoneData* data = nullptr;
  int parent = -1;
  // The pose: the setup values as the animations left them.
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  // World transform in skeleton space: [a b; c d] and the origin.
  float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;
};

struct Slot {
  const SlotData* data = nullptr;
  int bone = 0;
  std::shared_ptr<RegionAttachment> attachment;
};

// One posable instance of a skeleton's setup, with the region attachments its slots may show cut
// from an atlas.
class Skeleton {
 public:
  // Null with the reason when an attachment names a region the atlas does not have.
  static std::unique_ptr<Skeleton> Create(std::shared_ptr<const SkeletonData> data, std::shared_ptr<SpriteAtlas> atlas,
                                          std::string& error);

  const SkeletonData& Data() const { return *data_; }
  std::vector<Bone>& Bones() { return bones_; }
  const std::vector<Bone>& Bones() const { return bones_; }
  std::vector<Slot>& Slots() { return slots_; }
  const std::vector<Slot>& Slots() const { return slots_; }
  Bone* FindBone(const std::string& name);
  Slot* FindSlot(const std::string& name);
  // The slot's own attachment of that name (from the skeleton file), or null.
  std::shared_ptr<RegionAttachment> GetAttachment(int slot, const std::string& name) const;

  void SetBonesToSetupPose();
  void SetSlotsToSetupPose();
  // Bones in order, each after its parent.
  void UpdateWorldTransform();
  // The four corners of a slot's attachment in skeleton space (bottom-left, bottom-right,
  // top-right, top-left); false when the slot shows nothing.
  bool AttachmentCorners(const Slot& slot, std::array<Vector2, 4>& corners) const;

 private:
  std::shared_ptr<const SkeletonData> data_;
  std::shared_ptr<SpriteAtlas> atlas_;
  std::vector<Bone> bones_;
  std::vector<Slot> slots_;
  std::vector<std::map<std::string, std::shared_ptr<RegionAttachment>>> attachments_;
};

}  // namespace sprout::engine
