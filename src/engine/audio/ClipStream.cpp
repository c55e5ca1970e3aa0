/*
 * Runs a decoder thread that fills a ring of 16-bit frames, which the reader drains without
 * blocking unless it calls WaitFor. Each pass seeks if needed, converts block by block, delivers
 * the samples and then records the frame where it ended. The mutex and condition variable serve
 * only for sleeping and waking; samples and pass ends travel through lock-free rings, and flags
 * through atomics.
 */
#include "engine/audio/ClipStream.h"

#include <algorithm>
#include <chrono>

#include "engine/audio/PcmConverter.h"
#include "engine/audio/SoundFile.h"

namespace sprout::engine {

namespace {

// The block the whole-clip decoder reads too, so both give the same samples.
constexpr size_t kBlockFrames = 4096;
// A full ring is checked again this often; the reader does not signal.
constexpr auto kRefillPoll = std::chrono::milliseconds(5);

}  // namespace

ClipStream::ClipStream(SharedBytes bytes, int channels, int rate, int64_t startFrame, bool loop)
    : bytes_(std::move(bytes)),
      channels_(channels),
      rate_(rate),
      ring_(size_t(rate) * size_t(channels)),
      passEnds_(8),
      loop_(loop) {
  // Started in the body, when all members the thread uses are already built.
  decoder_ = std::thread([this, startFrame] { Decode(startFrame); });
  std::unique_lock lock(wake_);
  changed_.wait(lock, [this] { return primed_.load(std::memory_order_acquire); });
}

ClipStream::~ClipStream() {
  {
    std::lock_guard lock(wake_);
    // Set under the lock so that a decoder about to sleep cannot miss it; the join then ends
    // before the rings are destroyed.
    closing_.store(true, std::memory_order_release);
  }
  changed_.notify_all();
  decoder_.join();
}

void ClipStream::SetLoop(bool loop) {
  if (loop_.exchange(loop) != loop) Signal();
}

void ClipStream::Signal() {
  // Taking the lock orders the change before a waiter's test of it.
  { std::lock_guard lock(wake_); }
  changed_.notify_all();
}

size_t ClipStream::Read(int16_t* out, size_t frames) {
  // Asking for no more than is buffered keeps the ring from padding the output with silence.
  size_t whole = std::min(frames, BufferedFrames());
  return ring_.Pop(out, whole * size_t(channels_)) / size_t(channels_);
}

void ClipStream::WaitFor(size_t frames) {
  // The ring holds one second, so at 48,000 Hz a request is capped at 24,000 frames.
  frames = std::min(frames, size_t(rate_) / 2);
  std::unique_lock lock(wake_);
  changed_.wait(lock, [&] { return BufferedFrames() >= frames || Idle(); });
}

int64_t ClipStream::TakePassEnd() {
  int64_t frame = kNoEnd;
  return passEnds_.Pop(&frame, 1) ? frame : kNoEnd;
}

void ClipStream::Decode(int64_t startFrame) {
  DecodePasses(startFrame);
  // Set however the passes ended, so a failed open also releases the constructor and WaitFor.
  idle_.store(true, std::memory_order_release);
  primed_.store(true, std::memory_order_release);
  Signal();
}

void ClipStream::DecodePasses(int64_t startFrame) {
  std::string why;
  std::unique_ptr<SoundFile> file = SoundFile::Open(bytes_.view, &why);
  if (!file) return Fail(why);
  auto prime = [this] {
    if (!primed_.exchange(true, std::memory_order_acq_rel)) Signal();
  };
  const int64_t primeFrames = rate_ / 10;
  std::vector<float> block(kBlockFrames * size_t(file->Channels()));
  // Converts the start to the file's own rate: frame 96,000 at 48,000 Hz is 88,200 in a 44,100 Hz
  // file.
  int64_t fileFrame = startFrame * file->Rate() / rate_;
  for (bool first = true; !Closing(); first = false) {
    if ((fileFrame > 0 || !first) && !file->Seek(fileFrame))
      return Fail("cannot seek to frame " + std::to_string(fileFrame));
    // A fresh converter for each pass, because a drained resampler has reached its end of input.
    PcmConverter converter(file->Channels(), file->Rate(), rate_);
    // Counts from the seek position, so EndError can compare it with the length of the whole file.
    int64_t read = fileFrame;
    while (size_t got = file->Read(block.data(), kBlockFrames)) {
      read += int64_t(got);
      converter.Add(block.data(), got);
      if (!Deliver(converter.Samples())) return;
      if (delivered_ >= primeFrames) prime();
    }
    converter.Drain();
    if (!Deliver(converter.Samples())) return;
    std::string damage = converter.Error().empty() ? file->EndError(read) : converter.Error();
    if (!damage.empty()) return Fail(damage);
    // Recorded after the pass's last samples are in the ring; delivered_ runs on across passes, so
    // ends are in play order.
    if (!PassEnded(delivered_)) return;
    // A clip shorter than a tenth of a second never reaches the mark above.
    prime();
    std::unique_lock lock(wake_);
    idle_.store(!loop_.load(), std::memory_order_release);
    changed_.notify_all();
    // With the loop flag on this falls straight through to the next pass; otherwise the thread
    // sleeps here until looping is turned on or the stream closes.
    changed_.wait(lock, [this] { return Closing() || loop_.load(); });
    idle_.store(false, std::memory_order_release);
    fileFrame = 0;
  }
}

bool ClipStream::Deliver(std::vector<int16_t>& samples) {
  size_t at = 0;
  while (at < samples.size()) {
    size_t room = ring_.Free();
    // Whole frames only, so the channels stay in step in the ring.
    room -= room % size_t(channels_);
    at += ring_.Push(samples.data() + at, std::min(room, samples.size() - at));
    if (at == samples.size()) break;
    std::unique_lock lock(wake_);
    if (changed_.wait_for(lock, kRefillPoll, [this] { return Closing(); })) return false;
  }
  delivered_ += int64_t(samples.size()) / channels_;
  // Empties the converter's own vector, so the next block does not deliver these samples again.
  samples.clear();
  Signal();
  return true;
}

bool ClipStream::PassEnded(int64_t frame) {
  while (!passEnds_.Push(&frame, 1)) {
    std::unique_lock lock(wake_);
    if (changed_.wait_for(lock, kRefillPoll, [this] { return Closing(); })) return false;
  }
  return true;
}

void ClipStream::Fail(std::string why) {
  // The text is written before the release store, so whoever sees Failed() can read it.
  error_ = std::move(why);
  failed_.store(true, std::memory_order_release);
}

}  // namespace sprout::engine
