/*
 * Converts between a connection's byte stream and frames with an 8-byte header; both directions
 * must keep the same field order, body length before protocol.
 */
#include "net/FrameReceiver.h"

#include <cstdint>
#include <exception>
#include <stdexcept>

#include "diagnostics/Logger.h"

namespace sprout {

namespace {
constexpr int kHeaderLength = 8;  // length field and protocol field
}

std::optional<std::string> ReceiveFrames(ByteStream& stream, std::span<const uint8_t> chunk, const FrameHandler& onFrame,
                                         uint64_t maxBodyBytes) {
  // Declared outside the try so that the failure text can name it; when a length is refused, this
  // still holds the protocol of the frame before it, or 0.
  int32_t protocol = 0;
  try {
    stream.Append(chunk, 0, int64_t(chunk.size()));
    stream.SeekToBegin();
    while (stream.BytesAvailable() >= 4) {
      int64_t available = stream.BytesAvailable();
      int32_t length = stream.ReadInt();
      if (length > 0 && uint64_t(length) > maxBodyBytes)
        throw std::length_error("a frame of " + std::to_string(length) + " bytes is above max_message_bytes (" +
                                std::to_string(maxBodyBytes) + ")");
      // With 10 bytes left and a length of 5, 10 - 8 = 2 is below 5, so the 4 length bytes are
      // given back and read again when the next chunk has been appended.
      if (available - kHeaderLength < length) {
        stream.SeekOffest(-4);
        break;
      }
      protocol = stream.ReadInt();
      Logger::LogFormat("[socket] s --> c  {0}", protocol);
      auto body = stream.ReadBytes(length);
      if (onFrame) onFrame(protocol, std::move(body));
    }
    stream.ConvertToAvailable();
  } catch (const std::exception& e) {
    return std::to_string(protocol) + " : " + e.what();
  }
  return std::nullopt;
}

std::vector<uint8_t> BuildFrame(int32_t protocol, std::span<const uint8_t> body) {
  // The length field is a signed 32-bit number, so a larger size would not survive the cast below.
  if (body.size() > size_t(INT32_MAX)) throw std::length_error("a frame body holds at most 2147483647 bytes");
  ByteStream stream;
  stream.WriteInt(int32_t(body.size()));
  stream.WriteInt(protocol);
  if (!body.empty()) stream.WriteBytes(body, 0, int32_t(body.size()));
  auto bytes = stream.ToArray();
  stream.Clear();
  return bytes;
}

}  // namespace sprout
