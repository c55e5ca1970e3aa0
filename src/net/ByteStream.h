#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "net/TextEncoding.h"

namespace sprout {

// Failures of the stream contract itself, as opposed to bad arguments.
struct StreamIOError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct StreamClosedError : std::runtime_error {
  StreamClosedError() : std::runtime_error("cannot access a closed stream") {}
};

enum class SeekOrigin { Begin, Current, End };

// Growable, seekable in-memory byte stream. Integers travel big-endian (network order); floats in
// the processor's own order. Integer reads past the end read each missing byte as 0xFF.
class ByteStream {
 public:
  ByteStream() = default;
  explicit ByteStream(std::span<const uint8_t> bytes);

  // Reading.
  int8_t ReadSbyte();
  uint8_t ReadUnsignedByte();
  int16_t ReadShort();
  uint16_t ReadUnsignedShort();
  int32_t ReadInt();
  uint32_t ReadUnsignedInt();
  std::vector<uint8_t> ReadBytes(int64_t count);
  std::string ReadMultiBytes(int64_t count, TextEncoding encoding);
  std::string ReadUTF();
  float ReadFloat();
  double ReadDouble();

  // Writing: integers at the position, everything else appended at the end.
  void WriteSbyte(int32_t value);
  void WriteUnsignedByte(uint32_t value);
  void WriteShort(int32_t value);
  void WriteUnsignedShort(uint32_t value);
  void WriteInt(int32_t value);
  void WriteUnsignedInt(uint32_t value);
  void WriteFloat(float value);
  void WriteDouble(double value);
  void WriteBytes(std::span<const uint8_t> bytes, int32_t offset, int32_t count);
  void WriteMultiBytes(std::string_view value, TextEncoding encoding);
  void WriteUTF(std::string_view value);

  // Positioning and housekeeping.
  void Append(std::span<const uint8_t> buffer, int64_t offest, int64_t count);
  void SeekToBegin();
  void SeekToEnd();
  void SeekOffest(int32_t offest);
  int64_t BytesAvailable() const;
  void Clear();
  // Keeps only the unread bytes, moved to the start, with the position at 0.
  void ConvertToAvailable();

  // The ordinary stream contract.
  int64_t Length() const;
  void SetLength(int64_t length);
  int64_t Position() const;
  void SetPosition(int64_t position);
  int64_t Seek(int64_t offset, SeekOrigin origin);
  int ReadByte();  // -1 at the end
  void WriteByte(uint8_t value);
  int64_t Read(std::span<uint8_t> buffer);
  void Write(std::span<const uint8_t> bytes);
  void Flush() const;
  void Close() { closed_ = true; }
  bool IsClosed() const { return closed_; }
  std::vector<uint8_t> ToArray() const;

 private:
  void RequireOpen() const;
  void WriteBigEndian(uint64_t value, int width);
  uint64_t ReadBigEndian(int width);

  std::vector<uint8_t> bytes_;  // size() is the stream length
  int64_t position_ = 0;
  bool closed_ = false;
};

}  // namespace sprout
