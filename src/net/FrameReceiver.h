#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "net/ByteStream.h"

namespace sprout {

using FrameHandler = std::function<void(int32_t protocol, std::vector<uint8_t> body)>;

// The receive step of the game-server connection: appends one received chunk to `stream`, hands
// every complete frame (4-byte body length, 4-byte protocol, body) to `onFrame` in order and
// compacts the stream so an incomplete frame stays at its head. On failure returns the text
// "<protocol read in this step, or 0> : <message>"; the stream is then left as the failure found it.
// A length field above `maxBodyBytes` fails at once, before its body is waited for.
std::optional<std::string> ReceiveFrames(ByteStream& stream, std::span<const uint8_t> chunk, const FrameHandler& onFrame,
                                         uint64_t maxBodyBytes);

// One outgoing frame.
std::vector<uint8_t> BuildFrame(int32_t protocol, std::span<const uint8_t> body);

}  // namespace sprout
