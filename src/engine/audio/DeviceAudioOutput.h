#pragma once

#include <memory>
#include <string>

#include "engine/audio/AudioOutput.h"
#include "engine/audio/SampleRing.h"

namespace sprout::engine {

// The machine's sound device. The mixer writes on the main thread into a ring that the device's
// own thread drains; a late main thread is heard as silence, a fast one loses what overflows.
class DeviceAudioOutput : public AudioOutput {
 public:
  // `name` "default" is the system's default output, anything else the first output device whose
  // name contains it. None, and why, when there is no such device or it cannot be opened.
  static std::unique_ptr<DeviceAudioOutput> Open(const std::string& name, int rate, std::string* why);
  ~DeviceAudioOutput() override;

  void Write(const float* frames, size_t count) override;
  void Close() override;
  bool RealTime() const override { return true; }
  // The device's thread asks for its next frames.
  void Fill(float* out, size_t frames) { ring_.Pop(out, frames * 2); }

 private:
  DeviceAudioOutput();

  SampleRing<float> ring_;
  void* stream_ = nullptr;
};

}  // namespace sprout::engine
