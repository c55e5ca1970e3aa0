// The receive step of the game-server connection on arbitrary bytes in arbitrary pieces. The
// first byte of each piece says how long it is; a failed step drops the buffered bytes, as the
// connection does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "net/ByteStream.h"
#include "net/FrameReceiver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  sprout::ByteStream stream;
  size_t frames = 0;
  auto onFrame = [&](int32_t, std::vector<uint8_t> body) {
    frames += 1;
    if (body.size() > size) __builtin_trap();  // a body can only hold received bytes
  };
  std::span<const uint8_t> input(data, size);
  while (!input.empty()) {
    size_t piece = std::min<size_t>(input[0], input.size() - 1);
    auto chunk = input.subspan(1, piece);
    input = input.subspan(1 + piece);
    if (sprout::ReceiveFrames(stream, chunk, onFrame, 1u << 20)) stream.Clear();
    // What stays is an incomplete frame at the head: fewer than 8 bytes, or a body still short.
    if (stream.Position() != 0) __builtin_trap();
    auto kept = stream.ToArray();
    if (kept.size() >= 8) {
      int32_t length = int32_t(uint32_t(kept[0]) << 24 | uint32_t(kept[1]) << 16 | uint32_t(kept[2]) << 8 | kept[3]);
      if (int64_t(kept.size()) - 8 >= length) __builtin_trap();  // a complete frame was left uncut
    }
  }
  return 0;
}
