#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace sprout {

// A zlib stream that is malformed, fails its Adler-32 check, ends before its end marker or
// inflates to more than the limit.
class ZlibError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whole-buffer compression in the zlib format (RFC 1950: header, deflate data, Adler-32).
class ZlibHelper {
 public:
  // Default level (-1, which deflate maps to 6).
  static std::vector<uint8_t> Compress(std::span<const uint8_t> input);
  // Inflates one stream; throws ZlibError on a bad header, bad data, a wrong Adler-32, a cut
  // stream or more output than the limit. Every inflating member below is held to the build
  // setting "inflate_limit_bytes" this way.
  static std::vector<uint8_t> Uncompress(std::span<const uint8_t> input);
  static std::vector<uint8_t> Uncompress(std::span<const uint8_t> input, uint64_t limit);

  // Lua byte strings carry arbitrary bytes in a std::string.
  static std::string compressLuaBytes(const std::string& bytes);
  static std::string deCompressLuaBytes(const std::string& bytes);

  // The same through stream copies.
  static std::vector<uint8_t> compressBytes(std::span<const uint8_t> sourceByte);
  static std::vector<uint8_t> deCompressBytes(std::span<const uint8_t> sourceByte);

  static std::unique_ptr<std::stringstream> compressStream(std::istream& source);
  static std::unique_ptr<std::stringstream> deCompressStream(std::istream& source);
  // Reads input in pieces as large as its total length until a read gives nothing, writes every
  // piece to output, then flushes it.
  static void CopyStream(std::istream& input, std::ostream& output);
};

}  // namespace sprout
