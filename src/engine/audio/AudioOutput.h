#pragma once

#include <cstddef>

namespace sprout::engine {

// Where the mixer's stereo frames go: interleaved floats in -1..1 at the mixer's rate.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual void Write(const float* frames, size_t count) = 0;
  // Makes everything written so far durable (a file's header and data); also done on destruction.
  virtual void Close() {}
  // A device plays as time passes, so the mix must never wait; a file or nothing can.
  virtual bool RealTime() const { return false; }
};

// Silence: the mixer's clock still runs, so channels start, advance and end as they would.
class NullAudioOutput : public AudioOutput {
 public:
  void Write(const float*, size_t) override {}
};

}  // namespace sprout::engine
