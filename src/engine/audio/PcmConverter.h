#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct soxr;

namespace sprout::engine {

// Turns blocks of decoded float frames into 16-bit samples: the first two channels only, resampled
// on the way when the rates differ. Blocks stream through, so a long clip never holds a second,
// float copy of itself. The same blocks always give the same samples.
class PcmConverter {
 public:
  // `to` 0 keeps the file's rate.
  PcmConverter(int fileChannels, int from, int to);
  ~PcmConverter();
  PcmConverter(const PcmConverter&) = delete;
  PcmConverter& operator=(const PcmConverter&) = delete;

  int Channels() const { return channels_; }
  void Reserve(size_t frames);
  // Appends the block's samples to Samples().
  void Add(const float* block, size_t frames);
  // At the end of the input: what the resampler still holds.
  void Drain();
  // Produced so far; the caller may take them away.
  std::vector<int16_t>& Samples() { return samples_; }
  // Why resampling failed, or empty.
  const std::string& Error() const { return error_; }

 private:
  // A null block drains what the resampler still holds.
  void Resample(const float* block, size_t frames);

  int fileChannels_;
  int channels_;
  soxr* resampler_ = nullptr;
  double ratio_ = 1.0;
  std::vector<float> narrowed_;
  std::vector<int16_t> samples_;
  std::string error_;
};

}  // namespace sprout::engine
