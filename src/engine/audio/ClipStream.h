#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/SharedBytes.h"
#include "engine/audio/SampleRing.h"

namespace sprout::engine {

// Decodes an encoded clip on a thread of its own, about a second ahead of the channel that plays
// it, into 16-bit frames in play order: one pass from the start frame to the end, then, while the
// loop flag is on, whole passes from the start. The reader (the mixer) never waits.
class ClipStream {
 public:
  static constexpr int64_t kNoEnd = INT64_MAX;

  // `rate` is the rate the frames are wanted at; `startFrame` counts at that rate. Returns once
  // the first tenth of a second is ready (or the decoder gave up), so a play is heard at once.
  ClipStream(SharedBytes bytes, int channels, int rate, int64_t startFrame, bool loop);
  ~ClipStream();
  ClipStream(const ClipStream&) = delete;
  ClipStream& operator=(const ClipStream&) = delete;

  void SetLoop(bool loop);
  // Up to `frames` frames into `out`; how many there were.
  size_t Read(int16_t* out, size_t frames);
  size_t BufferedFrames() const { return ring_.Stored() / size_t(channels_); }
  // Blocks until `frames` are buffered (at most half the ring) or the decoder is idle.
  void WaitFor(size_t frames);
  // The frame, counted in play order from the first one read, at which the oldest pass not yet
  // taken ended; kNoEnd while the decoder has not reached it.
  int64_t TakePassEnd();
  // The decoder stopped on damaged data; what it decoded before stays readable.
  bool Failed() const { return failed_.load(std::memory_order_acquire); }
  // The decoder has nothing to do: it stopped, or a pass ended and the loop flag is off.
  bool Idle() const { return idle_.load(std::memory_order_acquire); }
  // Why, once Failed().
  const std::string& Error() const { return error_; }

 private:
  void Decode(int64_t startFrame);
  // Returns when the stream closes or the data is damaged.
  void DecodePasses(int64_t startFrame);
  // Waits for room while the reader drains; false when the stream is closing.
  bool Deliver(std::vector<int16_t>& samples);
  bool PassEnded(int64_t frame);
  void Fail(std::string why);
  // Wakes whoever waits on a change: the decoder, the constructor, WaitFor.
  void Signal();
  bool Closing() const { return closing_.load(std::memory_order_acquire); }

  SharedBytes bytes_;
  const int channels_;
  const int rate_;
  SampleRing<int16_t> ring_;
  SampleRing<int64_t> passEnds_;
  int64_t delivered_ = 0;  // frames, decoder side
  std::string error_;
  std::atomic<bool> failed_{false};
  std::atomic<bool> loop_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> primed_{false};
  std::atomic<bool> idle_{false};
  std::mutex wake_;
  std::condition_variable changed_;
  std::thread decoder_;
};

}  // namespace sprout::engine
