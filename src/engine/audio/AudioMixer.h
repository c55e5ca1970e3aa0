#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioOutput.h"

namespace sprout::engine {

class AudioChannel;

// Mixes every playing channel into stereo at kRate and hands the result to its output. It runs on
// the main thread, at the start of each frame, for the unscaled time the last frame took: what a
// frame changed (a play, a volume) is heard from that frame's moment on. A paused app mixes
// silence without advancing the channels.
class AudioMixer {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kChannels = 2;

  static AudioMixer& Instance();

  // Starts a new output at time zero; the previous one is closed first.
  void UseOutput(std::unique_ptr<AudioOutput> output);
  // The machine's sound device (name "default", or part of a device's name); without one, the
  // null output and one log line saying why.
  void UseDevice(const std::string& name);
  // Closes the output (a WAV file gets its final header) and goes back to the null output.
  void CloseOutput();
  const AudioOutput& Output() const { return *output_; }

  void SetAppPaused(bool paused) { appPaused_ = paused; }
  bool AppPaused() const { return appPaused_; }

  // Mixes `seconds` more of audio into the output (the frame hook calls it with each frame's time).
  void Advance(double seconds);
  // Mixes exactly `frames` frames into `out` (2 floats a frame), advancing the channels.
  void Render(float* out, size_t frames);
  int64_t FramesRendered() const { return framesRendered_; }

 private:
  friend class AudioChannel;
  AudioMixer();
  void Add(AudioChannel* channel);
  void Remove(AudioChannel* channel);

  std::vector<AudioChannel*> channels_;
  std::unique_ptr<AudioOutput> output_;
  std::vector<float> block_;
  double clock_ = 0.0;
  int64_t framesRendered_ = 0;
  bool appPaused_ = false;
};

}  // namespace sprout::engine
