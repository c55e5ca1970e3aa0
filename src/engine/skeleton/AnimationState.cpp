/*
 * Moves each track's clock forward, reports the events it crosses and writes the sampled keys into
 * a skeleton's bones and slots. Update changes only time and Apply changes only the pose, so Apply
 * can be repeated at the same moment with the same result for the bones. World transforms are not
 * touched here and have to be updated after Apply.
 */
#include "engine/skeleton/AnimationState.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

namespace sprout::engine {

namespace {

// The value of linear keys at time t: held before the first and after the last.
Keyframe Sample(const std::vector<Keyframe>& keys, float t) {
  // Needs at least one key. These two exits also guarantee that the search below finds a key with
  // another before it. Keys of 10 at time 1 and 30 at time 3 give 15 at time 1.5.
  if (t <= keys.front().time) return keys.front();
  if (t >= keys.back().time) return keys.back();
  auto next = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
  const Keyframe& b = *next;
  const Keyframe& a = *(next - 1);
  float span = b.time - a.time;
  float f = span > 0 ? (t - a.time) / span : 1;
  return {t, a.a + (b.a - a.a) * f, a.b + (b.b - a.b) * f};
}

// Events in [from, to) of animation time, wrapped pass by pass for a looping track.
void PassedEvents(const AnimationData& anim, float from, float to, bool loop, const std::function<void(const EventKey&)>& tell) {
  if (anim.events.empty() || to <= from) return;
  float duration = anim.duration;
  if (!loop || duration <= 0) {
    for (const EventKey& e : anim.events)
      if (e.time >= from && e.time < to) tell(e);
    return;
  }
  // Starts at the pass containing `from`. With duration 2 and an event at 0.5, going from 1.5 to
  // 4.6 tells it at 2.5 and at 4.5. The open upper end leaves an event exactly at `to` for the
  // next step, so it is not told twice.
  for (float pass = std::floor(from / duration) * duration; pass < to; pass += duration)
    for (const EventKey& e : anim.events)
      if (pass + e.time >= from && pass + e.time < to) tell(e);
}

}  // namespace

float TrackEntry::AnimationTime() const {
  if (!animation || animation->duration <= 0) return 0;
  if (loop) return std::fmod(time, animation->duration);
  return std::min(time, animation->duration);
}

TrackEntry* AnimationState::SetAnimation(int track, const std::string& name, bool loop) {
  if (track < 0) return nullptr;
  const AnimationData* animation = data_->FindAnimation(name);
  if (!animation) {
    LogError("Animation not found: \"" + name + "\"");
    return nullptr;
  }
  // Growing may move the entries, so pointers returned earlier can go stale. Tracks skipped over
  // stay without an animation and are ignored.
  if (size_t(track) >= tracks_.size()) tracks_.resize(size_t(track) + 1);
  tracks_[size_t(track)] = TrackEntry{animation, loop, 0};
  return &tracks_[size_t(track)];
}

TrackEntry* AnimationState::GetCurrent(int track) {
  if (track < 0 || size_t(track) >= tracks_.size() || !tracks_[size_t(track)].animation) return nullptr;
  return &tracks_[size_t(track)];
}

void AnimationState::ClearTrack(int track) {
  if (track >= 0 && size_t(track) < tracks_.size()) tracks_[size_t(track)] = TrackEntry{};
}

void AnimationState::Update(float seconds) {
  float step = seconds * timeScale;
  // A zero or negative step does nothing, so tracks never run backwards.
  if (step <= 0) return;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    TrackEntry& entry = tracks_[i];
    if (!entry.animation) continue;
    float from = entry.time;
    // The clock moves before events are told, so a listener reading the track sees the new time.
    entry.time += step;
    if (onEvent)
      PassedEvents(*entry.animation, from, entry.time, entry.loop, [&](const EventKey& e) { onEvent(int(i), e); });
  }
}

void AnimationState::Apply(Skeleton& skeleton) const {
  // Bones without keys would otherwise keep an old pose. Slots are not reset.
  skeleton.SetBonesToSetupPose();
  for (const TrackEntry& entry : tracks_) {
    if (!entry.animation) continue;
    float t = entry.AnimationTime();
    for (const BoneTimeline& timeline : entry.animation->bones) {
      if (timeline.keys.empty()) continue;
      Bone& bone = skeleton.Bones()[size_t(timeline.bone)];
      Keyframe k = Sample(timeline.keys, t);
      switch (timeline.kind) {
        // Keys are relative to the setup pose: setup 30 with key 15 gives 45, while scales
        // multiply. A higher track overwrites the same property instead of blending.
        case BoneTimeline::Kind::Rotate: bone.rotation = bone.data->rotation + k.a; break;
        case BoneTimeline::Kind::Translate:
          bone.x = bone.data->x + k.a;
          bone.y = bone.data->y + k.b;
          break;
        case BoneTimeline::Kind::Scale:
          bone.scaleX = bone.data->scaleX * k.a;
          bone.scaleY = bone.data->scaleY * k.b;
          break;
      }
    }
    for (const AttachmentTimeline& timeline : entry.animation->attachments) {
      // The last key at or before t decides; before the first key the slot keeps what it shows.
      const AttachmentKey* shown = nullptr;
      for (const AttachmentKey& key : timeline.keys)
        if (key.time <= t) shown = &key;
      if (shown) skeleton.Slots()[size_t(timeline.slot)].attachment = skeleton.GetAttachment(timeline.slot, shown->name);
    }
  }
}

}  // namespace sprout::engine
