/*
 * Mixes a streamed clip into a stereo buffer at a variable pitch. Mix works out how far the block
 * will reach, Fill slides the window of decoded samples up to there, and MixWindow consumes it
 * until the block is full, the play ends or frames run out. frame_ counts in play order and keeps
 * growing across loops, while passStart_ and passStartClip_ map it back to a place in the clip.
 */
#include "engine/audio/StreamedPlayback.h"

#include <algorithm>

namespace sprout::engine {

StreamedPlayback::StreamedPlayback(SharedBytes bytes, int channels, int rate, int64_t startFrame, bool loop)
    : stream_(std::make_unique<ClipStream>(std::move(bytes), channels, rate, startFrame, loop)),
      channels_(channels),
      passStartClip_(startFrame) {}

void StreamedPlayback::Fill(int64_t reach) {
  // At a high pitch frame_ can pass the window's end. The clamp then drops only what is held, and
  // later calls discard the skipped frames as they arrive.
  int64_t drop = std::clamp<int64_t>(frame_ - windowStart_, 0, int64_t(window_.size()) / channels_);
  window_.erase(window_.begin(), window_.begin() + drop * channels_);
  windowStart_ += drop;
  int64_t end = WindowEnd();
  if (reach <= end) return;
  size_t held = window_.size();
  window_.resize(held + size_t(reach - end) * size_t(channels_));
  size_t got = stream_->Read(window_.data() + held, size_t(reach - end));
  // A short read is normal, so the window shrinks to what really came.
  window_.resize(held + got * size_t(channels_));
}

const int16_t* StreamedPlayback::At(int64_t frame) const {
  int64_t index = frame - windowStart_;
  if (index < 0 || index >= int64_t(window_.size()) / channels_) return nullptr;
  return window_.data() + index * channels_;
}

StreamedPlayback::State StreamedPlayback::Mix(float* mix, size_t frames, double step, float gain, float gainStep,
                                              bool loop, bool wait) {
  size_t done = 0;
  while (true) {
    // Exclusive, with room for the interpolation successor: frame 10, fraction 0.5, step 1.5 and 4
    // frames left give 10 + 6 + 2 = 18.
    const int64_t reach = frame_ + int64_t(fraction_ + step * double(frames - done)) + 2;
    Fill(reach);
    State state = MixWindow(mix, frames, step, gain, gainStep, loop, done);
    if (state != State::Playing || done == frames || !wait) return state;
    // Out of decoded frames: wait for more, unless the decoder has none to give.
    const int64_t before = WindowEnd();
    stream_->WaitFor(size_t(reach - before));
    Fill(reach);
    // Gives up only when nothing new came and the stream is idle; otherwise mixing resumes at
    // `done`, so no output frame is added twice.
    if (WindowEnd() == before && stream_->Idle()) return stream_->Failed() ? State::Failed : State::Playing;
  }
}

StreamedPlayback::State StreamedPlayback::MixWindow(float* mix, size_t frames, double step, float gain, float gainStep,
                                                    bool loop, size_t& done) {
  const int right = channels_ >= 2 ? 1 : 0;
  while (done < frames) {
    if (passEnd_ == ClipStream::kNoEnd) passEnd_ = stream_->TakePassEnd();
    if (frame_ >= passEnd_) {
      if (!loop) return State::Ended;
      passStart_ = passEnd_;
      // Only the first pass begins at the start frame; later ones begin at clip frame 0.
      passStartClip_ = 0;
      passEnd_ = stream_->TakePassEnd();
    }
    const int16_t* a = At(frame_);
    if (a && step == 1.0 && fraction_ == 0.0) {
      // Whole frames: a straight scaled copy up to the window's or the pass's end.
      const size_t n = size_t(std::min({int64_t(frames - done), WindowEnd() - frame_, passEnd_ - frame_}));
      float* out = mix + 2 * done;
      for (size_t i = 0; i < n; ++i) {
        float g = gain + gainStep * float(done + i);
        out[2 * i] += float(a[i * size_t(channels_)]) * g;
        out[2 * i + 1] += float(a[i * size_t(channels_) + size_t(right)]) * g;
      }
      done += n;
      frame_ += int64_t(n);
      continue;
    }
    const bool lastHeard = frame_ + 1 == passEnd_ && !loop;
    const int16_t* b = lastHeard ? nullptr : At(frame_ + 1);
    // At fraction 0 the successor has no weight, so its absence does not stall the mix.
    if (!a || (!b && !lastHeard && fraction_ != 0.0))
      return stream_->Failed() && stream_->BufferedFrames() == 0 ? State::Failed : State::Playing;
    float f = float(fraction_);
    float left0 = a[0], right0 = a[right];
    float left1 = b ? b[0] : 0.0f, right1 = b ? b[right] : 0.0f;
    float g = gain + gainStep * float(done);
    mix[2 * done] += (left0 + (left1 - left0) * f) * g;
    mix[2 * done + 1] += (right0 + (right1 - right0) * f) * g;
    ++done;
    fraction_ += step;
    auto whole = int64_t(fraction_);
    frame_ += whole;
    fraction_ -= double(whole);
  }
  return State::Playing;
}

}  // namespace sprout::engine
