#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/ClipStream.h"

namespace sprout::engine {

// One play of an encoded clip through its stream: holds the few frames the next mix block reaches,
// follows the pass ends to wrap or stop, and knows where in the clip it is. It mixes exactly as a
// whole clip does: linear interpolation at the pitch, the successor of the last frame being the
// first one when looping and silence otherwise.
class StreamedPlayback {
 public:
  enum class State { Playing, Ended, Failed };

  StreamedPlayback(SharedBytes bytes, int channels, int rate, int64_t startFrame, bool loop);

  // Adds `frames` stereo frames into `mix` at `step` clip frames per frame, the gain ramping from
  // `gain` by `gainStep` a frame. Frames the decoder has not delivered yet are waited for when
  // `wait` is set; otherwise they are left silent and the position holds for them.
  State Mix(float* mix, size_t frames, double step, float gain, float gainStep, bool loop, bool wait);
  void SetLoop(bool loop) { stream_->SetLoop(loop); }
  // The position in clip frames.
  double ClipPosition() const { return double(passStartClip_ + (frame_ - passStart_)) + fraction_; }
  const ClipStream& Stream() const { return *stream_; }

 private:
  // Makes the window hold the frames up to `reach` (exclusive) that the decoder has ready.
  void Fill(int64_t reach);
  const int16_t* At(int64_t frame) const;
  int64_t WindowEnd() const { return windowStart_ + int64_t(window_.size()) / channels_; }
  // Mixes from frame `done` on while the window lasts.
  State MixWindow(float* mix, size_t frames, double step, float gain, float gainStep, bool loop, size_t& done);

  std::unique_ptr<ClipStream> stream_;
  const int channels_;
  // Frames [windowStart_, windowStart_ + window_.size() / channels_) in play order.
  std::vector<int16_t> window_;
  int64_t windowStart_ = 0;
  int64_t frame_ = 0;  // in play order
  double fraction_ = 0.0;
  int64_t passEnd_ = ClipStream::kNoEnd;
  int64_t passStart_ = 0;
  int64_t passStartClip_ = 0;
};

}  // namespace sprout::engine
