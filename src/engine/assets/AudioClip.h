/*
 * Keeps decoded PCM sound in memory and works out its frame count and its length in seconds from
 * the sample vector.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"

namespace sprout::engine {

// 16-bit PCM samples, interleaved by channel.
struct PcmSound {
  int channels = 0;
  int frequency = 0;
  std::vector<int16_t> samples;
};

class AudioClip : public Asset {
 public:
  static constexpr AssetType kType = AssetType::AudioClip;

  AudioClip(std::string name, PcmSound sound) : Asset(std::move(name)), sound_(std::move(sound)) {}
  AssetType Type() const override { return kType; }

  int Channels() const { return sound_.channels; }
  int Frequency() const { return sound_.frequency; }
  const std::vector<int16_t>& Samples() const { return sound_.samples; }
  // Sample frames (one sample per channel).
  size_t FrameCount() const { return sound_.channels ? sound_.samples.size() / size_t(sound_.channels) : 0; }
  // 88200 samples on 2 channels are 44100 frames, which last 1.0 second at 44100 Hz. A frequency
  // of 0 gives 0 instead of a division by zero.
  float Length() const { return sound_.frequency ? float(FrameCount()) / float(sound_.frequency) : 0.0f; }

 protected:
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  // Channels and frequency stay, so FrameCount() and Length() fall to 0.
  void ReleaseData() override { std::vector<int16_t>().swap(sound_.samples); }

 private:
  PcmSound sound_;
};

}  // namespace sprout::engine
