#include "engine/skeleton/AnimationState.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"

namespace sprout::engine {

namespace {

// The fraction of the change reached at time fraction f along a Bezier curve from (0,0) to (1,1).
// The control x values lie in [0, 1], so x grows with the curve parameter: a few Newton steps find
// it, and bisection where the slope flattens out.
float BezierFraction(const Keyframe& k, float f) {
  auto at = [](float p1, float p2, float s) {
    float r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
  };
  auto slope = [&](float s) {
    float r = 1 - s;
    return 3 * r * r * k.cx1 + 6 * r * s * (k.cx2 - k.cx1) + 3 * s * s * (1 - k.cx2);
  };
  constexpr float kClose = 1e-6f;
  float s = f;
  for (int i = 0; i < 6; ++i) {
    float miss = at(k.cx1, k.cx2, s) - f;
    if (std::fabs(miss) < kClose) return at(k.cy1, k.cy2, s);
    float d = slope(s);
    if (d < kClose) break;
    s = std::clamp(s - miss / d, 0.0f, 1.0f);
  }
  float lo = 0, hi = 1;
  for (int i = 0; i < 24; ++i) {
    s = (lo + hi) / 2;
    bool below = at(k.cx1, k.cx2, s) < f;
    lo = below ? s : lo;
    hi = below ? hi : s;
  }
  return at(k.cy1, k.cy2, (lo + hi) / 2);
}

// The value of the keys at time t: held before the first and after the last.
Keyframe Sample(const std::vector<Keyframe>& keys, float t) {
  if (t <= keys.front().time) return keys.front();
  if (t >= keys.back().time) return keys.back();
  auto next = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Keyframe& k) { return v < k.time; });
  const Keyframe& b = *next;
  const Keyframe& a = *(next - 1);
  float span = b.time - a.time;
  float f = span > 0 ? (t - a.time) / span : 1;
  if (a.curve == Keyframe::Curve::Stepped) f = 0;
  else if (a.curve == Keyframe::Curve::Bezier) f = BezierFraction(a, f);
  return {t, a.a + (b.a - a.a) * f, a.b + (b.b - a.b) * f};
}

// Poses the bones the animation moves at animation time t, over whatever pose they hold.
void ApplyBones(const AnimationData& animation, float t, Skeleton& skeleton) {
  for (const BoneTimeline& timeline : animation.bones) {
    if (timeline.keys.empty()) continue;
    Bone& bone = skeleton.Bones()[size_t(timeline.bone)];
    Keyframe k = Sample(timeline.keys, t);
    switch (timeline.kind) {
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
}

float AnimationTimeOf(const AnimationData* animation, bool loop, float time) {
  if (!animation || animation->duration <= 0) return 0;
  if (loop) return std::fmod(time, animation->duration);
  return std::min(time, animation->duration);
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

float TrackEntry::AnimationTime() const { return AnimationTimeOf(animation, loop, time); }

TrackEntry* AnimationState::SetAnimation(int track, const std::string& name, bool loop) {
  if (track < 0) return nullptr;
  const AnimationData* animation = data_->FindAnimation(name);
  if (!animation) {
    LogError("Animation not found: \"" + name + "\"");
    return nullptr;
  }
  if (size_t(track) >= tracks_.size()) tracks_.resize(size_t(track) + 1);
  TrackEntry& entry = tracks_[size_t(track)];
  TrackEntry next{animation, loop, 0};
  // A change in the middle of a crossfade fades from the animation that was fading in.
  if (entry.animation) next.mixDuration = GetMix(entry.animation->name, name);
  if (next.mixDuration > 0) {
    next.mixFrom = entry.animation;
    next.mixFromLoop = entry.loop;
    next.mixFromTime = entry.time;
  }
  entry = next;
  return &entry;
}

bool AnimationState::SetMix(const std::string& from, const std::string& to, float duration) {
  for (const std::string* name : {&from, &to})
    if (!data_->FindAnimation(*name)) {
      LogError("Animation not found: \"" + *name + "\"");
      return false;
    }
  if (!(duration >= 0) || !std::isfinite(duration)) {
    LogError("Mix duration from \"" + from + "\" to \"" + to + "\" is not a duration: " + std::to_string(duration));
    return false;
  }
  mixes_[{from, to}] = duration;
  return true;
}

float AnimationState::GetMix(const std::string& from, const std::string& to) const {
  auto it = mixes_.find({from, to});
  return it == mixes_.end() ? defaultMix : it->second;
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
  if (step <= 0) return;
  for (size_t i = 0; i < tracks_.size(); ++i) {
    TrackEntry& entry = tracks_[i];
    if (!entry.animation) continue;
    float from = entry.time;
    entry.time += step;
    if (entry.mixFrom) {
      entry.mixFromTime += step;
      entry.mixTime += step;
      if (entry.mixTime >= entry.mixDuration) entry.mixFrom = nullptr;
    }
    if (onEvent)
      PassedEvents(*entry.animation, from, entry.time, entry.loop, [&](const EventKey& e) { onEvent(int(i), e); });
  }
}

void AnimationState::Apply(Skeleton& skeleton) const {
  skeleton.SetBonesToSetupPose();
  for (const TrackEntry& entry : tracks_) {
    if (!entry.animation) continue;
    float t = entry.AnimationTime();
    if (entry.mixFrom) ApplyMixed(skeleton, entry);
    else ApplyBones(*entry.animation, t, skeleton);
    for (const AttachmentTimeline& timeline : entry.animation->attachments) {
      // The last key at or before t decides; before the first key the slot keeps what it shows.
      const AttachmentKey* shown = nullptr;
      for (const AttachmentKey& key : timeline.keys)
        if (key.time <= t) shown = &key;
      if (shown) skeleton.Slots()[size_t(timeline.slot)].attachment = skeleton.GetAttachment(timeline.slot, shown->name);
    }
  }
}

// Each bone goes from the faded-out animation's pose to the new one's, where a bone that one of them
// does not move keeps the pose from below; rotation turns the short way round.
void AnimationState::ApplyMixed(Skeleton& skeleton, const TrackEntry& entry) const {
  std::vector<Bone>& bones = skeleton.Bones();
  below_ = bones;
  ApplyBones(*entry.mixFrom, AnimationTimeOf(entry.mixFrom, entry.mixFromLoop, entry.mixFromTime), skeleton);
  fading_ = bones;
  bones = below_;
  ApplyBones(*entry.animation, entry.AnimationTime(), skeleton);
  float alpha = std::min(1.0f, entry.mixTime / entry.mixDuration);
  for (size_t i = 0; i < bones.size(); ++i) {
    Bone& to = bones[i];
    const Bone& from = fading_[i];
    float turn = std::remainder(to.rotation - from.rotation, 360.0f);
    to.rotation = from.rotation + turn * alpha;
    to.x = from.x + (to.x - from.x) * alpha;
    to.y = from.y + (to.y - from.y) * alpha;
    to.scaleX = from.scaleX + (to.scaleX - from.scaleX) * alpha;
    to.scaleY = from.scaleY + (to.scaleY - from.scaleY) * alpha;
  }
}

}  // namespace sprout::engine
