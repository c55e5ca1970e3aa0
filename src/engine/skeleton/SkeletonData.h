#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sprout::engine {

// The setup of a skeleton as its JSON file describes it (docs/skeletons.md): bones in an order
// where every parent comes before its children, slots in drawing order, the region attachments
// each slot may show, and animations. Immutable once read; shared by every skeleton made from it.
struct BoneData {
  std::string name;
  int parent = -1;
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
};

struct RegionAttachmentData {
  std::string name;    // the attachment's name within its slot
  std::string region;  // the atlas region it shows (its name, unless given)
  float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
  std::optional<float> width, height;  // the region's own size unless given
};

struct SlotData {
  std::string name;
  int bone = 0;
  std::string attachment;  // shown in the setup pose; empty for none
};

struct Keyframe {
  // How the values move from this key to the next.
  enum class Curve : unsigned char { Linear, Stepped, Bezier };

  float time = 0;
  float a = 0, b = 0;  // angle; or x and y
  Curve curve = Curve::Linear;
  // Bezier control points (x: fraction of the time to the next key, y: fraction of the change).
  float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
};

struct BoneTimeline {
  enum class Kind { Rotate, Translate, Scale } kind = Kind::Rotate;
  int bone = 0;
  std::vector<Keyframe> keys;  // by time
};

struct AttachmentKey {
  float time = 0;
  std::string name;  // empty: no attachment
};

struct AttachmentTimeline {
  int slot = 0;
  std::vector<AttachmentKey> keys;
};

struct EventKey {
  float time = 0;
  std::string name;
  std::string text;
};

struct AnimationData {
  std::string name;
  float duration = 0;
  std::vector<BoneTimeline> bones;
  std::vector<AttachmentTimeline> attachments;
  std::vector<EventKey> events;  // by time
};

struct SkeletonData {
  // A skeleton beyond these is refused before it can take the memory or time it
  // claims.
  static constexpr size_t kMaxTextBytes = 16 << 20;
  static constexpr size_t kMaxBones = 10000;
  static constexpr size_t kMaxSlots = 10000;
  // Keys of all animations together, events and attachment keys included.
  static constexpr size_t kMaxKeys = 1000000;

  std::vector<BoneData> bones;
  std::vector<SlotData> slots;
  // Per slot index: its attachments by name.
  std::vector<std::map<std::string, RegionAttachmentData>> attachments;
  std::vector<AnimationData> animations;

  // Null with the reason in `error` for a file that is not such a skeleton: bad JSON, a member of
  // the wrong type, a parent or bone or slot that is not there, bones whose parents form a cycle,
  // a duplicate name, a default attachment the slot does not have.
  static std::shared_ptr<const SkeletonData> Parse(const std::string& json, std::string& error);

  int FindBone(const std::string& name) const;
  int FindSlot(const std::string& name) const;
  const AnimationData* FindAnimation(const std::string& name) const;
};

}  // namespace sprout::engine
