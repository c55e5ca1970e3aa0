/*
 * Plays one clip at a time, adding it to an interleaved stereo float mix. Start picks the source:
 * a StreamedPlayback for an encoded clip when streaming is on, otherwise samples decoded in
 * memory. MixInto works out the gain ramp and the step through the clip, then passes them to
 * MixStreamed or MixRun. The position lives in streamed_ while there is a stream, and in frame_
 * plus fraction_ otherwise. Stop drops the stream and rewinds, and the mixing code calls it when a
 * clip ends.
 */
#include "engine/audio/AudioChannel.h"

#include <algorithm>

#include "engine/Log.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/StreamedPlayback.h"

namespace sprout::engine {

namespace {
// Brings 16-bit samples into -1 to 1: -32768 becomes exactly -1.
constexpr float kSampleScale = 1.0f / 32768.0f;
}

AudioChannel::AudioChannel() { AudioMixer::Instance().Add(this); }

// The mixer was given a bare pointer to this channel, so it has to be taken out before the object
// goes.
AudioChannel::~AudioChannel() { AudioMixer::Instance().Remove(this); }

void AudioChannel::SetClip(std::shared_ptr<AudioClip> clip) {
  // Setting the same clip again leaves its playback undisturbed.
  if (clip == clip_) return;
  Stop();
  clip_ = std::move(clip);
}

void AudioChannel::SetVolume(float volume) { volume_ = std::clamp(volume, 0.0f, 1.0f); }

void AudioChannel::SetGroupGain(float gain) { groupGain_ = std::clamp(gain, 0.0f, 1.0f); }

// Negative pitch becomes 0, which holds the position still; there is no backward play.
void AudioChannel::SetPitch(float pitch) { pitch_ = std::max(pitch, 0.0f); }

void AudioChannel::SetLoop(bool loop) {
  loop_ = loop;
  if (streamed_) streamed_->SetLoop(loop);
}

// Leaves playing_, paused_ and mixedGain_ alone, so SetTime can restart a stream without changing
// whether it plays.
void AudioChannel::Start(int64_t frame) {
  streamed_.reset();
  if (!clip_) return;
  if (clip_->IsEncoded() && streaming_) {
    const EncodedSound& encoded = clip_->Encoded();
    streamed_ = std::make_unique<StreamedPlayback>(encoded.bytes, encoded.channels, encoded.frequency, frame, loop_);
  } else {
    // This changes the clip itself, so other channels sharing it find it decoded as well. It does
    // nothing for a clip that already is.
    clip_->DecodeWhole();
  }
  frame_ = frame;
  fraction_ = 0.0;
}

// Starts from the first frame even when the channel is already playing or paused.
void AudioChannel::Play() {
  if (!clip_ || clip_->FrameCount() == 0) return;
  Start(0);
  // Asked again because decoding in Start may have failed and left the clip empty.
  if (clip_->FrameCount() == 0) return;
  playing_ = true;
  paused_ = false;
  // A fresh start begins at its volume; only changes while playing are ramped.
  mixedGain_ = Gain();
}

void AudioChannel::Pause() {
  if (playing_) paused_ = true;
}

void AudioChannel::UnPause() { paused_ = false; }

void AudioChannel::Stop() {
  streamed_.reset();
  playing_ = false;
  paused_ = false;
  frame_ = 0;
  fraction_ = 0.0;
}

float AudioChannel::Time() const {
  if (!clip_ || clip_->Frequency() <= 0) return 0.0f;
  double position = streamed_ ? streamed_->ClipPosition() : double(frame_) + fraction_;
  return float(position / clip_->Frequency());
}

void AudioChannel::SetTime(float seconds) {
  if (!clip_ || clip_->FrameCount() == 0) return;
  // Kept within the clip: on 44100 frames at 44100 Hz, 2 seconds lands on frame 44099 and a
  // negative time on 0.
  double position = std::clamp(double(seconds) * clip_->Frequency(), 0.0, double(clip_->FrameCount() - 1));
  if (streamed_) {
    // The decoder starts over from the new place.
    Start(int64_t(position));
    return;
  }
  frame_ = int64_t(position);
  fraction_ = position - double(frame_);
}

// The pause goes to the shared mixer and is not recorded in this channel.
void AudioChannel::OnApplicationPause(bool paused) { AudioMixer::Instance().SetAppPaused(paused); }

void AudioChannel::MixInto(float* mix, size_t frames, int rate) {
  if (!IsPlaying() || !clip_ || clip_->FrameCount() == 0 || frames == 0) return;
  float target = Gain();
  // The gain moves evenly across the block to avoid a jump: from 0.5 to 1.0 over 500 frames it
  // rises 0.001 a frame.
  float gainStep = (target - mixedGain_) / float(frames);
  // Clip frames to advance per output frame: a 22050 Hz clip at pitch 1 in a 44100 Hz mix steps by
  // 0.5.
  double step = double(pitch_) * clip_->Frequency() / double(rate);
  if (streamed_)
    MixStreamed(mix, frames, step, mixedGain_ * kSampleScale, gainStep * kSampleScale);
  else
    MixRun(mix, frames, step, mixedGain_ * kSampleScale, gainStep * kSampleScale);
  mixedGain_ = target;
}

void AudioChannel::MixStreamed(float* mix, size_t frames, double step, float gain, float gainStep) {
  const bool wait = !AudioMixer::Instance().Output().RealTime();
  switch (streamed_->Mix(mix, frames, step, gain, gainStep, loop_, wait)) {
    case StreamedPlayback::State::Playing:
      return;
    case StreamedPlayback::State::Ended:
      break;
    case StreamedPlayback::State::Failed:
      // Logged before Stop, which destroys the stream that holds the error text.
      LogError("audio: " + clip_->Name() + ": the stream stopped on damaged data (" + streamed_->Stream().Error() +
               ")");
      break;
  }
  Stop();
}

void AudioChannel::MixRun(float* mix, size_t frames, double step, float gain, float gainStep) {
  switch (clip_->Channels()) {
    case 1: MixFrames<1>(mix, frames, step, gain, gainStep); break;
    case 2: MixFrames<2>(mix, frames, step, gain, gainStep); break;
    default: MixFrames<0>(mix, frames, step, gain, gainStep); break;
  }
}

// C is the clip's channel count when it is known at compile time (1 or 2), 0 otherwise; only the
// first two channels are heard. Known counts let the compiler vectorise the inner loops.
template <int C>
void AudioChannel::MixFrames(float* mix, size_t frames, double step, float gain, float gainStep) {
  const int16_t* samples = clip_->Samples().data();
  const int channels = C ? C : clip_->Channels();
  // A mono clip has its single channel read for both sides.
  const int right = channels >= 2 ? 1 : 0;
  const int64_t count = int64_t(clip_->FrameCount());
  size_t done = 0;

  if (step == 1.0 && fraction_ == 0.0) {
    // Whole frames: a straight scaled copy.
    while (done < frames && playing_) {
      size_t n = std::min(frames - done, size_t(count - frame_));
      const int16_t* in = samples + frame_ * channels;
      float* out = mix + 2 * done;
      if (gainStep == 0.0f) {
        for (size_t i = 0; i < n; ++i) {
          out[2 * i] += float(in[i * channels]) * gain;
          out[2 * i + 1] += float(in[i * channels + right]) * gain;
        }
      } else {
        for (size_t i = 0; i < n; ++i) {
          float g = gain + gainStep * float(i);
          out[2 * i] += float(in[i * channels]) * g;
          out[2 * i + 1] += float(in[i * channels + right]) * g;
        }
      }
      // Carried past the run, so the ramp continues unbroken when a loop wraps in mid-block.
      gain += gainStep * float(n);
      done += n;
      frame_ += int64_t(n);
      // Stop clears playing_, which ends the outer loop and leaves the rest of the block as it
      // was.
      if (frame_ >= count) {
        if (loop_) frame_ = 0;
        else Stop();
      }
    }
    return;
  }

  while (done < frames) {
    if (frame_ >= count) {
      if (!loop_) {
        Stop();
        return;
      }
      // A large step can overshoot the end, and the remainder keeps the loop in phase: frame 103
      // of 100 goes on at 3.
      frame_ %= count;
    }
    // Frames whose next sample lies inside the clip need no wrap checks.
    const int64_t last = count - 1 - frame_;
    const int16_t* base = samples + frame_ * channels;
    double position = fraction_;
    size_t n = 0;
    for (; done + n < frames; ++n) {
      auto whole = int64_t(position);
      // The next frame is read too, so it must exist: with 100 frames and frame_ at 97, last is 2
      // and whole may reach 1, which reads frames 98 and 99.
      if (whole >= last) break;
      float f = float(position - double(whole));
      const int16_t* a = base + whole * channels;
      float left0 = a[0], right0 = a[right], left1 = a[channels], right1 = a[channels + right];
      float g = gain + gainStep * float(n);
      // Linear interpolation: a quarter of the way from 0 to 100 gives 25.
      mix[2 * (done + n)] += (left0 + (left1 - left0) * f) * g;
      mix[2 * (done + n) + 1] += (right0 + (right1 - right0) * f) * g;
      position += step;
    }
    gain += gainStep * float(n);
    done += n;
    auto whole = int64_t(position);
    // Folds the advance back into whole frames and a fraction below one: 3.75 from frame 10 gives
    // 13 and 0.75.
    frame_ += whole;
    fraction_ = position - double(whole);
    // With fraction_ below one, n is zero here only when frame_ is the clip's last frame.
    // Otherwise the loop goes round again to check for the end.
    if (n > 0 || done >= frames) continue;

    // The last frame of the clip: its successor is the first frame, or silence.
    const int16_t* a = samples + frame_ * channels;
    float f = float(fraction_);
    float left1 = loop_ ? samples[0] : 0.0f, right1 = loop_ ? samples[right] : 0.0f;
    mix[2 * done] += (a[0] + (left1 - a[0]) * f) * gain;
    mix[2 * done + 1] += (a[right] + (right1 - a[right]) * f) * gain;
    gain += gainStep;
    ++done;
    // One output frame was written by hand; the top of the loop then wraps or stops if this step
    // left the clip.
    fraction_ += step;
    whole = int64_t(fraction_);
    frame_ += whole;
    fraction_ -= double(whole);
  }
}

}  // namespace sprout::engine
