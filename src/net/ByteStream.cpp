/*
 * Implements a byte stream over one vector, with a single position shared by reading and writing.
 * Integers are put together and taken apart byte by byte, highest byte first, while floats are
 * copied as they lie in memory. Integer writes overwrite at the position; floats, text and blocks
 * go through Append, which moves the position to the end first. After Close, reads, writes and
 * positioning throw StreamClosedError.
 */
#include "net/ByteStream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace sprout {

static_assert(std::endian::native == std::endian::little, "floats are carried in little-endian order");

ByteStream::ByteStream(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

void ByteStream::RequireOpen() const {
  if (closed_) throw StreamClosedError();
}

// ---- reading ----

int ByteStream::ReadByte() {
  RequireOpen();
  // The position may lie beyond the end after SetPosition or Seek, hence >= and not ==.
  if (position_ >= Length()) return -1;
  return bytes_[size_t(position_++)];
}

uint64_t ByteStream::ReadBigEndian(int width) {
  uint64_t value = 0;
  // At the end ReadByte gives -1, which becomes 0xFF: with only 0x12 left, ReadShort yields
  // 0x12FF.
  for (int i = 0; i < width; ++i) value = (value << 8) | uint8_t(ReadByte());
  return value;
}

// At the end this returns -1, the same as for a real 0xFF byte; callers that must tell them apart
// can check BytesAvailable first.
int8_t ByteStream::ReadSbyte() { return int8_t(ReadByte()); }
uint8_t ByteStream::ReadUnsignedByte() { return uint8_t(ReadByte()); }
int16_t ByteStream::ReadShort() { return int16_t(ReadBigEndian(2)); }
uint16_t ByteStream::ReadUnsignedShort() { return uint16_t(ReadBigEndian(2)); }
int32_t ByteStream::ReadInt() { return int32_t(ReadBigEndian(4)); }
uint32_t ByteStream::ReadUnsignedInt() { return uint32_t(ReadBigEndian(4)); }

std::vector<uint8_t> ByteStream::ReadBytes(int64_t count) {
  RequireOpen();
  if (count < 0) throw std::invalid_argument("byte count must not be negative");
  // Returns what is there instead of failing: asking for 10 with 4 left gives 4. A position past
  // the end makes BytesAvailable negative, which counts as 0.
  int64_t n = std::min(count, std::max<int64_t>(BytesAvailable(), 0));
  std::vector<uint8_t> out(bytes_.begin() + position_, bytes_.begin() + position_ + n);
  position_ += n;
  return out;
}

std::string ByteStream::ReadMultiBytes(int64_t count, TextEncoding encoding) {
  return DecodeText(ReadBytes(count), encoding);
}

// The 16-bit prefix counts bytes, not characters. If fewer bytes follow, the text is cut short
// without an error.
std::string ByteStream::ReadUTF() { return ReadMultiBytes(ReadUnsignedShort(), TextEncoding::UTF8); }

float ByteStream::ReadFloat() {
  RequireOpen();
  // Checked before reading, so a failed call leaves the position where it was.
  if (BytesAvailable() < 4) throw std::invalid_argument("a float needs 4 bytes");
  auto bytes = ReadBytes(4);
  float value;
  std::memcpy(&value, bytes.data(), 4);
  return value;
}

double ByteStream::ReadDouble() {
  RequireOpen();
  if (BytesAvailable() < 8) throw std::invalid_argument("a double needs 8 bytes");
  auto bytes = ReadBytes(8);
  double value;
  std::memcpy(&value, bytes.data(), 8);
  return value;
}

// May fill only part of the buffer; the result says how much, and 0 means nothing was left.
int64_t ByteStream::Read(std::span<uint8_t> buffer) {
  auto bytes = ReadBytes(int64_t(buffer.size()));
  std::copy(bytes.begin(), bytes.end(), buffer.begin());
  return int64_t(bytes.size());
}

// ---- writing ----

void ByteStream::Write(std::span<const uint8_t> bytes) {
  RequireOpen();
  // Overwrites first, then grows: with length 4 and position 3, writing 2 bytes replaces the last
  // one and makes the length 5.
  size_t end = size_t(position_) + bytes.size();
  if (end > bytes_.size()) bytes_.resize(end);  // a gap before position_ fills with zeros
  std::copy(bytes.begin(), bytes.end(), bytes_.begin() + position_);
  position_ = int64_t(end);
}

void ByteStream::WriteByte(uint8_t value) { Write(std::span(&value, 1)); }

void ByteStream::WriteBigEndian(uint64_t value, int width) {
  uint8_t bytes[8];
  // Highest byte first: for 0x1234 and width 2 the shifts are 8 and 0, giving 0x12, 0x34. The
  // width must not exceed the 8 bytes of the array.
  for (int i = 0; i < width; ++i) bytes[i] = uint8_t(value >> (8 * (width - 1 - i)));
  Write(std::span(bytes, size_t(width)));
}

// Only the low bytes are kept, in two's complement: -2 is written as 0xFE, and 300 as 0x2C.
void ByteStream::WriteSbyte(int32_t value) { WriteBigEndian(uint32_t(value), 1); }
void ByteStream::WriteUnsignedByte(uint32_t value) { WriteBigEndian(value, 1); }
void ByteStream::WriteShort(int32_t value) { WriteBigEndian(uint32_t(value), 2); }
void ByteStream::WriteUnsignedShort(uint32_t value) { WriteBigEndian(value, 2); }
void ByteStream::WriteInt(int32_t value) { WriteBigEndian(uint32_t(value), 4); }
void ByteStream::WriteUnsignedInt(uint32_t value) { WriteBigEndian(value, 4); }

void ByteStream::WriteFloat(float value) {
  auto bytes = std::bit_cast<std::array<uint8_t, 4>>(value);
  Append(bytes, 0, 4);
}

void ByteStream::WriteDouble(double value) {
  auto bytes = std::bit_cast<std::array<uint8_t, 8>>(value);
  Append(bytes, 0, 8);
}

void ByteStream::WriteBytes(std::span<const uint8_t> bytes, int32_t offset, int32_t count) {
  Append(bytes, offset, count);
}

void ByteStream::WriteMultiBytes(std::string_view value, TextEncoding encoding) {
  auto bytes = EncodeText(value, encoding);
  Append(bytes, 0, int64_t(bytes.size()));
}

void ByteStream::WriteUTF(std::string_view value) {
  WriteUnsignedShort(uint32_t(value.size()) & 0xFFFF);
  Append(std::span(reinterpret_cast<const uint8_t*>(value.data()), value.size()), 0, int64_t(value.size()));
}

void ByteStream::Append(std::span<const uint8_t> buffer, int64_t offest, int64_t count) {
  RequireOpen();
  // Subtracting count from the size avoids the overflow that offest + count could cause. With 8
  // bytes and a count of 4, offsets 0 to 4 pass.
  if (offest < 0 || count < 0 || offest > int64_t(buffer.size()) - count)
    throw std::out_of_range("offset and count lie outside the buffer");
  // The position ends up behind the new bytes, so a reader must seek back to get at them.
  position_ = Length();
  Write(buffer.subspan(size_t(offest), size_t(count)));
}

// ---- positioning and housekeeping ----

int64_t ByteStream::Length() const {
  RequireOpen();
  return int64_t(bytes_.size());
}

void ByteStream::SetLength(int64_t length) {
  RequireOpen();
  if (length < 0) throw std::out_of_range("length must not be negative");
  // Growing fills with zeros; shrinking drops the tail, and the position is pulled back only if it
  // lay beyond the new end.
  bytes_.resize(size_t(length));
  position_ = std::min(position_, length);
}

int64_t ByteStream::Position() const {
  RequireOpen();
  return position_;
}

void ByteStream::SetPosition(int64_t position) {
  RequireOpen();
  if (position < 0) throw std::out_of_range("position must not be negative");
  // Positions past the end are allowed: reads find nothing there, and Write fills the gap.
  position_ = position;
}

int64_t ByteStream::Seek(int64_t offset, SeekOrigin origin) {
  RequireOpen();
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : Length();
  // Compares against -base so that no sum can fall below 0 first: from position 3, -3 is accepted
  // and -4 throws.
  if (offset < -base) throw StreamIOError("an attempt was made to move the position before the beginning");
  position_ = base + offset;
  return position_;
}

void ByteStream::SeekToBegin() { Seek(0, SeekOrigin::Begin); }
void ByteStream::SeekToEnd() { Seek(0, SeekOrigin::End); }
void ByteStream::SeekOffest(int32_t offest) { Seek(offest, SeekOrigin::Current); }

// Negative when the position lies past the end.
int64_t ByteStream::BytesAvailable() const { return Length() - position_; }

void ByteStream::Flush() const { RequireOpen(); }

void ByteStream::Clear() {
  Flush();
  SetLength(0);
}

void ByteStream::ConvertToAvailable() {
  int64_t available = BytesAvailable();
  // Everything has been read, or the position is past the end, so nothing is kept.
  if (available <= 0) {
    SetLength(0);
  } else if (position_ > 0) {
    // In place: the unread tail moves to the front. With nothing consumed there is nothing to
    // move, which keeps a large frame arriving in many pieces from being copied once per piece.
    std::copy(bytes_.begin() + position_, bytes_.end(), bytes_.begin());
    // Drops the leftover copies behind the moved tail: with 10 bytes and position 7, the last 3
    // move to the front and the length becomes 3.
    bytes_.resize(size_t(available));
  }
  SeekToBegin();
}

std::vector<uint8_t> ByteStream::ToArray() const {
  RequireOpen();
  return bytes_;
}

}  // namespace sprout
