#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/SharedBytes.h"

namespace sprout::engine {

// 16-bit PCM samples, interleaved by channel.
struct PcmSound {
  int channels = 0;
  int frequency = 0;
  std::vector<int16_t> samples;
};

// A clip kept as its file's bytes, with the layout it plays in (at most two channels, at the
// mixer's rate) and its length as the file states it.
struct EncodedSound {
  SharedBytes bytes;
  int channels = 0;
  int frequency = 0;
  int64_t frames = 0;
};

// Short clips are decoded whole when they load. Longer ones stay encoded: a channel can stream
// them, and one that plays them otherwise decodes them whole first.
class AudioClip : public Asset {
 public:
  static constexpr AssetType kType = AssetType::AudioClip;
  static constexpr float kDefaultStreamAbove = 10.0f;

  AudioClip(std::string name, PcmSound sound) : Asset(std::move(name)), sound_(std::move(sound)) {}
  AudioClip(std::string name, EncodedSound encoded);
  AssetType Type() const override { return kType; }

  // Clips longer than this many seconds load encoded.
  static float StreamAbove() { return streamAbove_.load(std::memory_order_relaxed); }
  static void SetStreamAbove(float seconds) { streamAbove_.store(seconds, std::memory_order_relaxed); }

  int Channels() const { return sound_.channels; }
  int Frequency() const { return sound_.frequency; }
  const std::vector<int16_t>& Samples() const { return sound_.samples; }
  // Sample frames (one sample per channel).
  size_t FrameCount() const;
  float Length() const { return sound_.frequency ? float(FrameCount()) / float(sound_.frequency) : 0.0f; }

  bool IsEncoded() const { return bool(encoded_.bytes); }
  const EncodedSound& Encoded() const { return encoded_; }
  // Turns an encoded clip into samples; a file that does not decode leaves the clip empty and
  // says why in the log.
  void DecodeWhole();

 protected:
  void ReleaseData() override;

 private:
  static inline std::atomic<float> streamAbove_{kDefaultStreamAbove};
  PcmSound sound_;
  EncodedSound encoded_;
};

}  // namespace sprout::engine
