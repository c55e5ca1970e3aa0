/*
 * Builds a posable skeleton from shared setup data and turns its local pose into world transforms.
 * Create resolves each attachment's atlas region up front, links bones and slots to their setup
 * records, then leaves the result in its setup pose. After that, callers change local bone values,
 * run UpdateWorldTransform and only then ask for attachment corners, since the corners read the
 * stored world transform.
 */
#include "engine/skeleton/Skeleton.h"

#include <cmath>
#include <numbers>

namespace sprout::engine {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
}

std::unique_ptr<Skeleton> Skeleton::Create(std::shared_ptr<const SkeletonData> data, std::shared_ptr<SpriteAtlas> atlas,
                                           std::string& error) {
  if (!data || !atlas) {
    error = data ? "the skeleton has no atlas" : "there is no skeleton data";
    return nullptr;
  }
  auto skeleton = std::unique_ptr<Skeleton>(new Skeleton);
  skeleton->attachments_.resize(data->slots.size());
  for (size_t s = 0; s < data->slots.size(); ++s) {
    for (const auto& [name, a] : data->attachments[s]) {
      std::shared_ptr<Sprite> region = atlas->GetSprite(a.region);
      if (!region) {
        error = "attachment \"" + name + "\" of slot \"" + data->slots[s].name + "\" shows region \"" + a.region +
                "\" that the atlas does not have";
        return nullptr;
      }
      auto attachment = std::make_shared<RegionAttachment>(name, region);
      attachment->x = a.x, attachment->y = a.y, attachment->rotation = a.rotation;
      attachment->scaleX = a.scaleX, attachment->scaleY = a.scaleY;
      // The constructor has already taken the region's own size, so only sizes given in the data
      // replace it.
      if (a.width) attachment->width = *a.width;
      if (a.height) attachment->height = *a.height;
      skeleton->attachments_[s].emplace(name, std::move(attachment));
    }
  }
  skeleton->bones_.resize(data->bones.size());
  for (size_t i = 0; i < data->bones.size(); ++i) {
    // These raw pointers lead into the shared data, which the skeleton keeps alive through
    // `data_`.
    skeleton->bones_[i].data = &data->bones[i];
    skeleton->bones_[i].parent = data->bones[i].parent;
  }
  skeleton->slots_.resize(data->slots.size());
  for (size_t i = 0; i < data->slots.size(); ++i) {
    skeleton->slots_[i].data = &data->slots[i];
    skeleton->slots_[i].bone = data->slots[i].bone;
  }
  // Moved only now because the loops above still read `data`. The records stay where they are, so
  // the pointers taken above hold.
  skeleton->data_ = std::move(data);
  skeleton->atlas_ = std::move(atlas);
  skeleton->SetBonesToSetupPose();
  skeleton->SetSlotsToSetupPose();
  skeleton->UpdateWorldTransform();
  return skeleton;
}

Bone* Skeleton::FindBone(const std::string& name) {
  int i = data_->FindBone(name);
  return i < 0 ? nullptr : &bones_[size_t(i)];
}

Slot* Skeleton::FindSlot(const std::string& name) {
  int i = data_->FindSlot(name);
  return i < 0 ? nullptr : &slots_[size_t(i)];
}

std::shared_ptr<RegionAttachment> Skeleton::GetAttachment(int slot, const std::string& name) const {
  if (slot < 0 || size_t(slot) >= attachments_.size()) return nullptr;
  auto it = attachments_[size_t(slot)].find(name);
  return it == attachments_[size_t(slot)].end() ? nullptr : it->second;
}

void Skeleton::SetBonesToSetupPose() {
  for (Bone& bone : bones_) {
    bone.x = bone.data->x, bone.y = bone.data->y, bone.rotation = bone.data->rotation;
    bone.scaleX = bone.data->scaleX, bone.scaleY = bone.data->scaleY;
  }
}

void Skeleton::SetSlotsToSetupPose() {
  // A name the slot does not have gives null, and the slot then shows nothing.
  for (size_t i = 0; i < slots_.size(); ++i) slots_[i].attachment = GetAttachment(int(i), slots_[i].data->attachment);
}

void Skeleton::UpdateWorldTransform() {
  for (Bone& bone : bones_) {
    float r = bone.rotation * kDegToRad, cos = std::cos(r), sin = std::sin(r);
    // The local matrix scales first, then rotates: rotation 90 with scaleX 2 turns the x axis into
    // (0, 2).
    float la = cos * bone.scaleX, lb = -sin * bone.scaleY, lc = sin * bone.scaleX, ld = cos * bone.scaleY;
    if (bone.parent < 0) {
      bone.a = la, bone.b = lb, bone.c = lc, bone.d = ld, bone.worldX = bone.x, bone.worldY = bone.y;
      continue;
    }
    // The parent's world values are already fresh because parents come first; in another order the
    // child would follow its parent's previous pose. A parent at (10, 0) rotated by 90 puts a
    // child at local (5, 0) at world (10, 5).
    const Bone& p = bones_[size_t(bone.parent)];
    bone.worldX = p.a * bone.x + p.b * bone.y + p.worldX;
    bone.worldY = p.c * bone.x + p.d * bone.y + p.worldY;
    // Parent matrix times local matrix, so children inherit rotation and scale.
    bone.a = p.a * la + p.b * lc, bone.b = p.a * lb + p.b * ld;
    bone.c = p.c * la + p.d * lc, bone.d = p.c * lb + p.d * ld;
  }
}

bool Skeleton::AttachmentCorners(const Slot& slot, std::array<Vector2, 4>& corners) const {
  const RegionAttachment* a = slot.attachment.get();
  if (!a) return false;
  const Bone& bone = bones_[size_t(slot.bone)];
  float r = a->rotation * kDegToRad, cos = std::cos(r), sin = std::sin(r);
  // Scale applies about the centre before rotation: width 20 with scaleX 2 gives a half width of
  // 20. A negative scale mirrors the corners.
  float hw = a->width * a->scaleX / 2, hh = a->height * a->scaleY / 2;
  const Vector2 local[4] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
  for (int i = 0; i < 4; ++i) {
    // In the bone's space: rotated about the attachment's centre, then offset.
    float x = local[i].x * cos - local[i].y * sin + a->x;
    float y = local[i].x * sin + local[i].y * cos + a->y;
    corners[size_t(i)] = {bone.a * x + bone.b * y + bone.worldX, bone.c * x + bone.d * y + bone.worldY};
  }
  return true;
}

}  // namespace sprout::engine
