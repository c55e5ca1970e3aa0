/*
 * Turns elapsed time into blocks of mixed stereo audio. A frame hook calls Advance, which works
 * out how many frames are due, has Render sum the audible channels into block_, and writes the
 * block to the current output. clock_ and framesRendered_ together decide what is due, so they
 * must be reset together.
 */
#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Time.h"
#include "engine/audio/AudioChannel.h"
#include "engine/audio/DeviceAudioOutput.h"

namespace sprout::engine {

namespace {

// Below the knee the mix passes unchanged; above it, peaks bend smoothly towards full scale
// instead of wrapping or clipping hard.
constexpr float kKnee = 0.8f;

// Scaling by 0.2 both inside and outside tanh keeps the slope at 1 where the curve leaves the
// knee, so there is no audible corner. An input of 1.0 gives 0.8 + 0.2 * tanh(1), about 0.952.
float SoftClip(float x) {
  float magnitude = std::fabs(x);
  if (magnitude <= kKnee) return x;
  float bent = kKnee + (1.0f - kKnee) * std::tanh((magnitude - kKnee) / (1.0f - kKnee));
  return std::copysign(bent, x);
}

}  // namespace

AudioMixer& AudioMixer::Instance() {
  // Never destroyed: channels left in the scene at exit still unregister safely.
  static AudioMixer* mixer = new AudioMixer();
  return *mixer;
}

AudioMixer::AudioMixer() : output_(std::make_unique<NullAudioOutput>()) {
  Loop::Instance().AddFrameHook(FramePhase::Input, [this] { Advance(Time::unscaledDeltaTime); }, true);
}

void AudioMixer::Add(AudioChannel* channel) { channels_.push_back(channel); }

void AudioMixer::Remove(AudioChannel* channel) { std::erase(channels_, channel); }

void AudioMixer::UseOutput(std::unique_ptr<AudioOutput> output) {
  if (output_) output_->Close();
  output_ = output ? std::move(output) : std::make_unique<NullAudioOutput>();
  clock_ = 0.0;
  framesRendered_ = 0;
}

void AudioMixer::UseDevice(const std::string& name) {
  std::string why;
  auto device = DeviceAudioOutput::Open(name, kRate, &why);
  // The null device still goes to UseOutput, which puts the null output in its place.
  if (!device) LogWarning("audio: no sound device (" + why + "); the mix goes nowhere");
  UseOutput(std::move(device));
}

void AudioMixer::CloseOutput() { UseOutput(nullptr); }

void AudioMixer::Advance(double seconds) {
  if (seconds <= 0) return;
  clock_ += seconds;
  // Rounding the running total keeps errors from adding up: steps worth 800.16 frames yield 800,
  // 800, 800 and then 801.
  auto due = int64_t(std::llround(clock_ * kRate)) - framesRendered_;
  if (due <= 0) return;
  block_.resize(size_t(due) * kChannels);
  Render(block_.data(), size_t(due));
  output_->Write(block_.data(), size_t(due));
}

void AudioMixer::Render(float* out, size_t frames) {
  std::fill(out, out + frames * kChannels, 0.0f);
  // Counted before the pause check, so silent frames are not asked for again by the next Advance.
  framesRendered_ += int64_t(frames);
  if (appPaused_) return;
  bool mixed = false;
  for (size_t i = 0; i < channels_.size(); ++i) {
    AudioChannel* channel = channels_[i];
    // A skipped channel keeps its position and resumes from there.
    if (!channel->IsPlaying() || !channel->IsActiveAndEnabled() || channel->IsDestroying()) continue;
    channel->MixInto(out, frames, kRate);
    mixed = true;
  }
  if (!mixed) return;
  for (size_t i = 0; i < frames * kChannels; ++i) out[i] = SoftClip(out[i]);
}

}  // namespace sprout::engine
