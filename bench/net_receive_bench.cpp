// The receive step cutting 1 000 000 frames of 64-byte bodies that arrive in 4 KiB messages,
// against copying the same bytes once with memcpy, in the same run.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "net/ByteStream.h"
#include "net/FrameReceiver.h"

namespace {

constexpr size_t kFrames = 1'000'000;
constexpr size_t kBody = 64;
constexpr size_t kMessage = 4096;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  std::vector<uint8_t> wire;
  // Reserves 72 bytes per frame to avoid repeated regrowth. It is only a capacity, and the inserts
  // below set the real size.
  wire.reserve(kFrames * (kBody + 8));
  for (size_t i = 0; i < kFrames; ++i) {
    auto frame = sprout::BuildFrame(int32_t(i), std::vector<uint8_t>(kBody, uint8_t(i)));
    wire.insert(wire.end(), frame.begin(), frame.end());
  }

  double best = 1e9, bestCopy = 1e9;
  for (int round = 0; round < 3; ++round) {
    // The stream is new for each round but outlives the message loop, because it has to carry an
    // unfinished frame over to the next message.
    sprout::ByteStream stream;
    size_t cut = 0, bytes = 0;
    auto start = std::chrono::steady_clock::now();
    // Messages ignore frame borders. At the 72 bytes per frame reserved above, 4096 bytes hold 56
    // frames and the first 64 bytes of another.
    for (size_t at = 0; at < wire.size(); at += kMessage) {
      size_t n = std::min(kMessage, wire.size() - at);
      auto failure = sprout::ReceiveFrames(stream, std::span(wire.data() + at, n), [&](int32_t, std::vector<uint8_t> body) {
        ++cut;
        bytes += body.size();
      }, 64ull << 20);
      if (failure) return std::fprintf(stderr, "receive step failed: %s\n", failure->c_str()), 1;
    }
    best = std::min(best, Seconds(start));
    // Checked after the clock has been read: a round counts only if all 1 000 000 frames and 64
    // 000 000 body bytes came out.
    if (cut != kFrames || bytes != kFrames * kBody) return std::fprintf(stderr, "cut %zu frames\n", cut), 1;

    // The vector fills itself with zeros before the clock starts, so the memcpy writes to memory
    // that has already been touched.
    std::vector<uint8_t> copy(wire.size());
    start = std::chrono::steady_clock::now();
    std::memcpy(copy.data(), wire.data(), wire.size());
    bestCopy = std::min(bestCopy, Seconds(start));
    // Reading the result back checks the last byte and gives the copy a visible use, so it is not
    // dropped as dead work.
    if (copy.back() != wire.back()) return 1;
  }
  std::printf("receive step: %zu frames of %zu-byte bodies in %zu-byte messages: %.3f s, %.0f frames/s\n", kFrames,
              kBody, kMessage, best, double(kFrames) / best);
  std::printf("memcpy of the same %zu bytes: %.4f s; receive step / memcpy = %.1f\n", wire.size(), bestCopy,
              best / bestCopy);
  return 0;
}
