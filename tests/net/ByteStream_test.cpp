/*
 * Pins down the byte layout and position rules of the stream: integers are big-endian, floats and
 * doubles little-endian, and UTF text follows a two-byte count of its bytes. A table runs each
 * write on a fresh stream and compares the exact bytes; the reading tests start from given bytes,
 * or write, rewind and read back in the same order. The rest covers failed calls, moves of the
 * position, and dropping the bytes already read so that an unfinished frame can wait for its next
 * chunk.
 */
#include "net/ByteStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace sprout {
namespace {

using Bytes = std::vector<uint8_t>;

// A fresh stream per call keeps the bytes and position of one table row out of the next. No rewind
// is needed, because ToArray gives the whole content wherever the position stands.
Bytes Written(const std::function<void(ByteStream&)>& write) {
  ByteStream s;
  write(s);
  return s.ToArray();
}

TEST(ByteStreamTest, WritesPutTheExactBytesOnTheStream) {
  struct Case {
    const char* what;
    std::function<void(ByteStream&)> write;
    Bytes expected;
  } cases[] = {
      {"int 258", [](ByteStream& s) { s.WriteInt(258); }, {0, 0, 1, 2}},
      {"negative int", [](ByteStream& s) { s.WriteInt(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
      {"unsigned int", [](ByteStream& s) { s.WriteUnsignedInt(0xA1B2C3D4); }, {0xA1, 0xB2, 0xC3, 0xD4}},
      {"short keeps the low 16 bits", [](ByteStream& s) { s.WriteShort(0x12345); }, {0x23, 0x45}},
      {"unsigned short", [](ByteStream& s) { s.WriteUnsignedShort(0xFFFE); }, {0xFF, 0xFE}},
      {"sbyte keeps the low 8 bits", [](ByteStream& s) { s.WriteSbyte(-1); }, {0xFF}},
      {"unsigned byte", [](ByteStream& s) { s.WriteUnsignedByte(0x1AB); }, {0xAB}},
      {"float 1.0 little-endian", [](ByteStream& s) { s.WriteFloat(1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
      {"double 1.0 little-endian", [](ByteStream& s) { s.WriteDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"empty UTF text", [](ByteStream& s) { s.WriteUTF(""); }, {0x00, 0x00}},
      {"UTF text ab", [](ByteStream& s) { s.WriteUTF("ab"); }, {0x00, 0x02, 0x61, 0x62}},
      {"UTF counts bytes, not characters", [](ByteStream& s) { s.WriteUTF("\xC3\xA9"); }, {0x00, 0x02, 0xC3, 0xA9}},
      {"bytes from an offset", [](ByteStream& s) { s.WriteBytes(Bytes{1, 2, 3, 4}, 1, 2); }, {2, 3}},
      {"multi bytes carry no length", [](ByteStream& s) { s.WriteMultiBytes("hi", TextEncoding::UTF8); }, {'h', 'i'}},
      {"Latin-1 encodes one byte per character",
       [](ByteStream& s) { s.WriteMultiBytes("\xC3\xA9\xE2\x82\xAC", TextEncoding::Latin1); }, {0xE9, '?'}},
      {"a frame built start to end", [](ByteStream& s) {
         // The first integer counts only the body: it is 3 although the finished frame has 11
         // bytes.
         s.WriteInt(3);
         s.WriteInt(7);
         s.WriteBytes(Bytes{0x41, 0x42, 0x43}, 0, 3);
       }, {0, 0, 0, 3, 0, 0, 0, 7, 0x41, 0x42, 0x43}},
  };
  for (const auto& c : cases) EXPECT_EQ(Written(c.write), c.expected) << c.what;
}

TEST(ByteStreamTest, IntegerReadsAreBigEndianAndReadMissingBytesAsFF) {
  ByteStream s(Bytes{0xFF, 0xFF, 0xFF, 0xFE});
  EXPECT_EQ(s.ReadUnsignedInt(), 4294967294u);
  s.SeekToBegin();
  EXPECT_EQ(s.ReadInt(), -2);

  // The same pair 80 01 is read twice: signed it is -32767, unsigned 32769.
  ByteStream mixed(Bytes{0x80, 0x01, 0x80, 0x01, 0x7F, 0xF0});
  EXPECT_EQ(mixed.ReadShort(), int16_t(0x8001));
  EXPECT_EQ(mixed.ReadUnsignedShort(), 0x8001);
  EXPECT_EQ(mixed.ReadSbyte(), 0x7F);
  EXPECT_EQ(mixed.ReadUnsignedByte(), 0xF0);

  // With every byte missing, signed reads give -1 and unsigned ones their maximum, and the
  // position stays put. The value alone therefore can't tell a real -1 from an empty stream.
  ByteStream empty;
  EXPECT_EQ(empty.ReadSbyte(), -1);
  EXPECT_EQ(empty.ReadUnsignedByte(), 255);
  EXPECT_EQ(empty.ReadInt(), -1);
  EXPECT_EQ(empty.ReadUnsignedShort(), 65535);
  EXPECT_EQ(empty.Position(), 0);

  // A partly present integer: the present bytes count, each missing one is 0xFF.
  ByteStream partial(Bytes{0x01, 0x02});
  EXPECT_EQ(partial.ReadUnsignedInt(), 0x0102FFFFu);
  // The position moves by the two bytes that existed, not by the four asked for.
  EXPECT_EQ(partial.Position(), 2);
}

TEST(ByteStreamTest, RoundTripsEveryWidthAtItsLimits) {
  // All widths share one stream, so the reads must follow the order of the writes; one read of the
  // wrong width would shift all those after it. Zero bytes left at the end shows that each read
  // took as much as its write put down.
  ByteStream s;
  s.WriteInt(std::numeric_limits<int32_t>::min());
  s.WriteUnsignedInt(std::numeric_limits<uint32_t>::max());
  s.WriteShort(-32768);
  s.WriteUnsignedShort(65535);
  s.WriteSbyte(-128);
  s.WriteFloat(-3.5f);
  s.WriteDouble(1e300);
  s.WriteUTF("\xE4\xBD\xA0\xE5\xA5\xBD");
  s.SeekToBegin();
  EXPECT_EQ(s.ReadInt(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(s.ReadUnsignedInt(), std::numeric_limits<uint32_t>::max());
  EXPECT_EQ(s.ReadShort(), -32768);
  EXPECT_EQ(s.ReadUnsignedShort(), 65535);
  EXPECT_EQ(s.ReadSbyte(), -128);
  EXPECT_EQ(s.ReadFloat(), -3.5f);
  EXPECT_EQ(s.ReadDouble(), 1e300);
  EXPECT_EQ(s.ReadUTF(), "\xE4\xBD\xA0\xE5\xA5\xBD");
  EXPECT_EQ(s.BytesAvailable(), 0);
}

TEST(ByteStreamTest, ShortReadsGiveWhatIsThereWithoutFailing) {
  ByteStream empty;
  EXPECT_EQ(empty.ReadUTF(), "");

  // The prefix promises nine bytes but three follow, so the text is those three and the position
  // stops at the end.
  ByteStream shortText(Bytes{0x00, 0x09, 'a', 'b', 'c'});
  EXPECT_EQ(shortText.ReadUTF(), "abc");
  EXPECT_EQ(shortText.Position(), shortText.Length());

  ByteStream bytes(Bytes{1, 2, 3});
  bytes.SetPosition(1);
  // From position 1 only two bytes remain; a request for 2^40 is cut down to them.
  EXPECT_EQ(bytes.ReadBytes(int64_t(1) << 40), (Bytes{2, 3}));
  EXPECT_TRUE(bytes.ReadBytes(5).empty());

  // A cut or broken character never leaves a broken string.
  ByteStream cut(Bytes{0x00, 0x02, 0xE4, 0xBD});
  // E4 BD starts a three-byte character whose last byte is absent. Both bytes together become one
  // replacement character, U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(cut.ReadUTF(), "\xEF\xBF\xBD");
}

TEST(ByteStreamTest, BadRequestsFailClearlyAndChangeNothing) {
  ByteStream s(Bytes{1, 2, 3});
  s.SetPosition(1);
  // Two bytes remain, too few for a float or a double. These reads throw, unlike the integer
  // reads, which fill up with 0xFF.
  EXPECT_THROW(s.ReadFloat(), std::invalid_argument);
  EXPECT_THROW(s.ReadDouble(), std::invalid_argument);
  EXPECT_THROW(s.ReadBytes(-1), std::invalid_argument);
  // The offset counts from the current position: 1 - 2 would land at -1.
  EXPECT_THROW(s.SeekOffest(-2), StreamIOError);
  EXPECT_THROW(s.Seek(-1, SeekOrigin::Begin), StreamIOError);
  // Offset 1 plus count 2 reaches past the end of a two-byte array.
  EXPECT_THROW(s.WriteBytes(Bytes{1, 2}, 1, 2), std::out_of_range);
  EXPECT_THROW(s.WriteBytes(Bytes{1, 2}, -1, 1), std::out_of_range);
  EXPECT_EQ(s.Position(), 1);
  EXPECT_EQ(s.ToArray(), (Bytes{1, 2, 3}));

  s.Close();
  EXPECT_THROW(s.ReadInt(), StreamClosedError);
  EXPECT_THROW(s.WriteInt(1), StreamClosedError);
  EXPECT_THROW(s.ConvertToAvailable(), StreamClosedError);
  EXPECT_THROW((void)s.BytesAvailable(), StreamClosedError);
}

TEST(ByteStreamTest, PositionRulesOfAnOrdinaryStream) {
  ByteStream s;
  // Moving past the end is allowed and adds no bytes by itself; the later write does.
  s.SetPosition(3);
  s.WriteUnsignedByte(9);
  EXPECT_EQ(s.ToArray(), (Bytes{0, 0, 0, 9})) << "a write past the end fills the gap with zeros";

  s.SeekToBegin();
  s.WriteShort(0x0102);
  EXPECT_EQ(s.ToArray(), (Bytes{1, 2, 0, 9})) << "writes at the position overwrite";

  // The position is 2 here, yet the four bytes go behind the existing four and the length becomes
  // 8. WriteFloat appends, whereas WriteShort above overwrote in place.
  s.WriteFloat(0.0f);
  EXPECT_EQ(s.Length(), 8) << "appending writes go to the end";
  EXPECT_EQ(s.Position(), 8);

  s.SetPosition(6);
  s.SetLength(2);
  EXPECT_EQ(s.Position(), 2) << "shortening below the position moves it";
  s.SeekOffest(-2);
  EXPECT_EQ(s.BytesAvailable(), 2);
  s.SeekToEnd();
  EXPECT_EQ(s.Position(), 2);

  s.Clear();
  EXPECT_EQ(s.Length(), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST(ByteStreamTest, ConvertToAvailableKeepsExactlyTheUnreadBytes) {
  ByteStream s(Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  s.ReadBytes(3);
  s.ConvertToAvailable();
  EXPECT_EQ(s.ToArray(), (Bytes{3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(s.Position(), 0);

  s.ConvertToAvailable();
  EXPECT_EQ(s.Length(), 7) << "with nothing read, everything stays";

  s.SeekToEnd();
  s.ConvertToAvailable();
  EXPECT_EQ(s.Length(), 0);
  EXPECT_EQ(s.Position(), 0);

  ByteStream past(Bytes{1, 2});
  // Position 5 lies beyond the two bytes, so nothing counts as unread and the result is an empty
  // stream, not an error.
  past.SetPosition(5);
  past.ConvertToAvailable();
  EXPECT_EQ(past.Length(), 0);

  // The next chunk lands behind a kept partial frame.
  ByteStream partial(Bytes{1, 2, 3});
  partial.ReadByte();
  partial.ConvertToAvailable();
  // The position is 0 after the conversion, so Append has to add at the end; writing at the
  // position would overwrite the kept 2 and 3.
  partial.Append(Bytes{4, 5}, 0, 2);
  EXPECT_EQ(partial.ToArray(), (Bytes{2, 3, 4, 5}));
}

}  // namespace
}  // namespace sprout
