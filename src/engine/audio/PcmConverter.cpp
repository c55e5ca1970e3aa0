/*
 * Appends 16-bit samples to one growing vector, by direct scaling when the rates match and through
 * soxr when they differ. Blocks go in through Add in file order, and Drain must follow the last
 * one to get the resampler's tail. The first resampling error is kept and stops further
 * resampling.
 */
#include "engine/audio/PcmConverter.h"

#include <algorithm>
#include <cmath>

#include <soxr.h>

namespace sprout::engine {

PcmConverter::PcmConverter(int fileChannels, int from, int to)
    : fileChannels_(fileChannels), channels_(std::min(fileChannels, 2)) {
  if (to > 0 && to != from) {
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_INT16_I);
    // Without dither the same file always gives the same clip.
    io.flags |= SOXR_NO_DITHER;
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_MQ, 0);
    soxr_error_t failure = nullptr;
    resampler_ = soxr_create(from, to, unsigned(channels_), &failure, &io, &quality, nullptr);
    if (failure) error_ = std::string("resampling failed: ") + failure;
    ratio_ = double(to) / from;
  }
}

PcmConverter::~PcmConverter() {
  if (resampler_) soxr_delete(resampler_);
}

void PcmConverter::Reserve(size_t frames) {
  // The 64 extra frames leave some slack over the computed length.
  samples_.reserve(size_t(double(frames) * ratio_ + 64) * size_t(channels_));
}

void PcmConverter::Add(const float* block, size_t frames) {
  if (fileChannels_ > 2) {
    narrowed_.resize(frames * 2);
    for (size_t f = 0; f < frames; ++f) {
      narrowed_[2 * f] = block[f * size_t(fileChannels_)];
      narrowed_[2 * f + 1] = block[f * size_t(fileChannels_) + 1];
    }
    block = narrowed_.data();
  }
  if (!resampler_) {
    size_t at = samples_.size();
    samples_.resize(at + frames * size_t(channels_));
    // Clamping first keeps louder peaks from wrapping around: 1.5 becomes 32767 and -1.0 becomes
    // -32767.
    for (size_t i = 0; i < frames * size_t(channels_); ++i)
      samples_[at + i] = int16_t(std::lrint(std::clamp(block[i], -1.0f, 1.0f) * 32767.0f));
    return;
  }
  Resample(block, frames);
}

void PcmConverter::Drain() {
  if (resampler_ && error_.empty()) Resample(nullptr, 0);
}

void PcmConverter::Resample(const float* block, size_t frames) {
  while (error_.empty()) {
    // Room for the expected output plus slack: 4096 frames from 44,100 to 48,000 Hz get 4458 + 256
    // = 4714.
    size_t room = size_t(double(frames) * ratio_) + 256;
    size_t at = samples_.size();
    samples_.resize(at + room * size_t(channels_));
    size_t used = 0, produced = 0;
    soxr_error_t failure = soxr_process(resampler_, block, frames, &used, samples_.data() + at, room, &produced);
    // Cuts off the unused room, so the vector holds only real samples.
    samples_.resize(at + produced * size_t(channels_));
    if (failure) error_ = std::string("resampling failed: ") + failure;
    // Input is fed until soxr has taken it all; a drain has no input and repeats until nothing
    // more comes out.
    if (block) {
      block += used * size_t(channels_);
      frames -= used;
      if (frames == 0) return;
    } else if (produced == 0) {
      return;
    }
  }
}

}  // namespace sprout::engine
