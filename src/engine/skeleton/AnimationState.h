#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/skeleton/Skeleton.h"

namespace sprout::engine {

// What one track plays.
struct TrackEntry {
  const AnimationData* animation = nullptr;
  bool loop = false;
  float time = 0;  // seconds since the track began playing it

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

  // Replaces what the track plays. Null (and an error line) when the skeleton has no such animation.
  TrackEntry* SetAnimation(int track, const std::string& name, bool loop);
  TrackEntry* GetCurrent(int track);
  void ClearTrack(int track);
  size_t TrackCount() const { return tracks_.size(); }

  // Advances every track, telling the listener of each event passed on the way.
  void Update(float seconds);
  // Poses the skeleton: setup pose, then each track's animation at its time.
  void Apply(Skeleton& skeleton) const;

  float timeScale = 1;
  EventListener onEvent;

 private:
  std::shared_ptr<const SkeletonData> data_;
  std::vector<TrackEntry> tracks_;
};

}  // namespace sprout::engine
