#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/skeleton/Skeleton.h"

namespace sprout::engine {

// What one track plays.
struct TrackEntry {
  const AnimationData* animation = nullptr;
  bool loop = false;
  float time = 0;  // seconds since the track began playing it

  // While mixDuration has not yet passed, the pose crossfades from what the track played before.
  const AnimationData* mixFrom = nullptr;
  bool mixFromLoop = false;
  float mixFromTime = 0;
  float mixTime = 0, mixDuration = 0;

  // Seconds into the animation, wrapped when looping and held at the end otherwise.
  float AnimationTime() const;
  bool IsComplete() const { return animation && time >= animation->duration; }
};

// Tracks of animations applied to a skeleton, the higher track over the lower. An unknown
// animation name is reported and leaves the track as it was.
class AnimationState {
 public:
  using EventListener = std::function<void(int track, const EventKey& event)>;

  explicit AnimationState(std::shared_ptr<const SkeletonData> data) : data_(std::move(data)) {}

  // Replaces what the track plays, crossfading over the mix duration of the pair (if any). Null (and
  // an error line) when the skeleton has no such animation.
  TrackEntry* SetAnimation(int track, const std::string& name, bool loop);
  // The crossfade from one animation to another; false (and an error line) for an unknown name or
  // a negative or non-finite duration.
  bool SetMix(const std::string& from, const std::string& to, float duration);
  // The pair's own duration, else defaultMix.
  float GetMix(const std::string& from, const std::string& to) const;
  TrackEntry* GetCurrent(int track);
  void ClearTrack(int track);
  size_t TrackCount() const { return tracks_.size(); }

  // Advances every track, telling the listener of each event passed on the way.
  void Update(float seconds);
  // Poses the skeleton: setup pose, then each track's animation at its time.
  void Apply(Skeleton& skeleton) const;

  float timeScale = 1;
  float defaultMix = 0;  // seconds of crossfade between animations no pair names
  EventListener onEvent;

 private:
  void ApplyMixed(Skeleton& skeleton, const TrackEntry& entry) const;

  std::shared_ptr<const SkeletonData> data_;
  std::vector<TrackEntry> tracks_;
  std::map<std::pair<std::string, std::string>, float> mixes_;
  // The pose before a crossfading track, and the faded-out animation's pose; kept to spare allocations.
  mutable std::vector<Bone> below_, fading_;
};

}  // namespace sprout::engine
