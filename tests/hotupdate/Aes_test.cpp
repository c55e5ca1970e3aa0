/*
 * Checks AES-CBC encryption and the script file format built on it against results from outside
 * the code under test: published vectors, the openssl tool and Python's zlib. The text functions
 * carry Base64, insist on exact key sizes and throw on bad input, while the byte functions fit any
 * key text to size and report failure as an empty optional. Scripts are encrypted first and
 * deflated second, so decoding inflates and then decrypts with the same key and IV texts.
 */
#include "hotupdate/AESHelper.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "hotupdate/ScriptFileCodec.h"
#include "hotupdate/ZlibHelper.h"

namespace sprout {
namespace {

using testing::Bytes;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Reads two digits at a time, so "2b7e" becomes the bytes 0x2B and 0x7E. The input needs an even
// number of hex digits, and stoi throws on a pair that does not start with one.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// NIST SP 800-38A, F.2.1 (CBC-AES128) and F.2.5 (CBC-AES256).
const std::string kIv = FromHex("000102030405060708090a0b0c0d0e0f");
// Four blocks of 16 bytes, 64 in all, shared by both key sizes.
const std::string kPlain = FromHex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::string kKey128 = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
const std::string kCipher128 = FromHex(
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
const std::string kKey256 = FromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const std::string kCipher256 = FromHex(
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");

// Declared ahead because the first test uses it before its definition.
std::string DecodeBase64(const std::string& text);

TEST(AESHelperTest, MatchesTheNistCbcVectorsBeforeThePaddingBlock) {
  const std::string base64 = AESHelper::AesStr(kPlain, kKey128, kIv);
  const std::string cipher128 = DecodeBase64(base64);
  ASSERT_EQ(cipher128.size(), 80u);  // PKCS#7 adds a whole block to block-aligned input
  // The vectors have no padding, so only the first 64 of the 80 bytes can be compared. In CBC the
  // extra block at the end does not change the blocks before it.
  EXPECT_EQ(cipher128.substr(0, 64), kCipher128);
  EXPECT_EQ(AESHelper::UnAesStr(base64, kKey128, kIv), kPlain);

  const auto cipher256 = AESHelper::AesByte(Bytes(kPlain), kKey256, kIv);
  ASSERT_TRUE(cipher256);
  ASSERT_EQ(cipher256->size(), 80u);
  EXPECT_EQ(std::string(cipher256->begin(), cipher256->begin() + 64), kCipher256);
  EXPECT_EQ(AESHelper::UnAesByte(*cipher256, kKey256, kIv), Bytes(kPlain));
}

// Collects 6 bits per character and writes a byte whenever 8 are ready. For "QUJD" the first two
// characters give 12 bits, so 'A' comes out and 4 bits wait for the next one. Bits shifted out at
// the top of the buffer were already written. The text may hold only alphabet characters and '=',
// as find has no index for others.
std::string DecodeBase64(const std::string& text) {
  // Through the decrypting side's own Base64 reader would be circular; decode by table here.
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    buffer = (buffer << 6) | static_cast<uint32_t>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

TEST(AESHelperTest, TextVariantsNeedExactKeySizesAndRejectBadInput) {
  // This key has 15 characters, one short of the smallest AES key. The byte functions accept the
  // same text.
  EXPECT_THROW(AESHelper::AesStr(std::string("x"), "Plomb_Ridge_Fox", "0123456789abcdef"), std::invalid_argument);
  EXPECT_THROW(AESHelper::AesStr(std::string("x"), kKey128, "short"), std::invalid_argument);
  try {
    AESHelper::AesStr(std::nullopt, kKey128, kIv);
    FAIL() << "a missing value must raise";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "未将对象引用设置到对象的实例。");
  }
  EXPECT_THROW(AESHelper::UnAesStr("not base64!", kKey128, kIv), std::runtime_error);
  EXPECT_THROW(AESHelper::UnAesStr("QUJD", kKey128, kIv), std::runtime_error);  // 3 bytes: not a whole block
  const std::string hello = AESHelper::AesStr(std::string("hello, 世界"), "0123456789abcdef0123456789abcdef", kIv);
  // Only the last key character differs. A wrong key shows up through damaged padding, and since
  // key, IV and text are all constants here, the outcome is the same on every run.
  EXPECT_THROW(AESHelper::UnAesStr(hello, "0123456789abcdef0123456789abcdeX", kIv), std::runtime_error);
  EXPECT_EQ(AESHelper::UnAesStr(hello, "0123456789abcdef0123456789abcdef", kIv), "hello, 世界");
}

TEST(AESHelperTest, ByteVariantsPadAndCutTheKeyTexts) {
  const auto data = Bytes("local x = 1\nreturn x\n");
  const auto shortKey = AESHelper::AesByte(data, "Plomb_Ridge_Fox", "qubel");
  ASSERT_TRUE(shortKey);
  // 15 characters plus 17 spaces make the 32-byte key, and 5 plus 11 make the 16-byte IV, so short
  // texts are filled up with spaces on the right.
  EXPECT_EQ(shortKey, AESHelper::AesByte(data, "Plomb_Ridge_Fox" + std::string(17, ' '), "qubel" + std::string(11, ' ')));
  const std::string long32 = "abcdefghijklmnopqrstuvwxyz012345";
  // The first text is exactly 32 bytes long, so both tails fall away, as does the 17th byte of the
  // IV.
  EXPECT_EQ(AESHelper::AesByte(data, long32 + "tail one", kIv + "x"), AESHelper::AesByte(data, long32 + "tail two", kIv));
  // A multi-byte character straddling byte 32 is cut in the middle.
  const std::string straddling = std::string(31, 'k') + "é";
  // The accented letter is 0xC3 0xA9 in UTF-8. After 31 other bytes only 0xC3 still fits, so the
  // cut counts bytes, not characters.
  EXPECT_EQ(AESHelper::AesByte(data, straddling, kIv), AESHelper::AesByte(data, std::string(31, 'k') + "\xC3", kIv));

  EXPECT_EQ(AESHelper::UnAesByte(*shortKey, "Plomb_Ridge_Fox", "qubel"), data);
  const auto wrongKey = AESHelper::UnAesByte(*shortKey, "another key", "qubel");
  // A wrong key can by chance leave valid padding and yield garbage instead of none, so the check
  // only asks that the data differ.
  EXPECT_NE(wrongKey, data);
  std::vector<uint8_t> truncated(shortKey->begin(), shortKey->end() - 1);
  EXPECT_EQ(AESHelper::UnAesByte(truncated, "Plomb_Ridge_Fox", "qubel"), std::nullopt);
  // Even empty data encrypts to one padding block, so an empty input cannot be a valid ciphertext.
  EXPECT_EQ(AESHelper::UnAesByte({}, "Plomb_Ridge_Fox", "qubel"), std::nullopt);
}

TEST(ScriptFileCodecTest, DecodesWhatOpensslAndPythonZlibProduce) {
  TempFolder dir;
  const std::string source = "print('hello from a packaged script')\n";
  testing::WriteText(dir / "main.lua", source);
  // The key and IV as the client pads them, in hex for the openssl tool.
  const auto hex = [](const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) {
      std::snprintf(b, sizeof b, "%02x", c);
      out += b;
    }
    return out;
  };
  const std::string key = "Plomb_Ridge_Fox" + std::string(17, ' ');
  const std::string iv = "qubel" + std::string(11, ' ');
  // The tool takes raw key bytes and does no padding to match ours, hence the hex of the already
  // padded texts.
  ASSERT_EQ(testing::Shell("openssl enc -aes-256-cbc -K " + hex(key) + " -iv " + hex(iv) + " -in " +
                         testing::Quoted(dir / "main.lua") + " -out " + testing::Quoted(dir / "main.aes")),
            0);
  ASSERT_EQ(testing::RunPython("import sys,zlib\nd=open(sys.argv[1],'rb').read()\n"
                               "open(sys.argv[2],'wb').write(zlib.compress(d,9))\n",
                               {dir / "main.aes", dir / "main.bytes"}),
            0);
  const auto file = ReadBytes(dir / "main.bytes");
  EXPECT_EQ(ScriptFileCodec::Decode(file, "Plomb_Ridge_Fox", "qubel"), Bytes(source));
  // Ours is the same bytes once inflated, so the publisher writes what the loader reads.
  EXPECT_EQ(ZlibHelper::Uncompress(ScriptFileCodec::Encode(Bytes(source), "Plomb_Ridge_Fox", "qubel")),
            ReadBytes(dir / "main.aes"));
}

TEST(ScriptFileCodecTest, UnreadableScriptsGiveNone) {
  const auto source = Bytes("return 42\n");
  const auto encoded = ScriptFileCodec::Encode(source, "k", "v");
  EXPECT_EQ(ScriptFileCodec::Decode(encoded, "k", "v"), source);
  EXPECT_EQ(ScriptFileCodec::Decode(source, "k", "v"), std::nullopt);  // plain source stored as ".bytes"
  // This one inflates, but the 10 bytes that come out are not a whole number of AES blocks.
  EXPECT_EQ(ScriptFileCodec::Decode(ZlibHelper::Compress(source), "k", "v"), std::nullopt);  // not encrypted
}

}  // namespace
}  // namespace sprout
