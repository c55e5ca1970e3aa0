#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace sprout::engine {

enum class DigestKind { Md5, Sha256 };
enum class HexCase { Lower, Upper };

// Incremental digest of one stream of bytes.
class Digest {
 public:
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void Update(const void* data, size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  // Hexadecimal; once only.
  std::string FinalHex(HexCase letters = HexCase::Lower);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// Bytes written out as a digest is.
std::string Hex(std::span<const uint8_t> bytes, HexCase letters = HexCase::Lower);

std::string DigestHex(DigestKind kind, std::string_view bytes, HexCase letters = HexCase::Lower);
std::string DigestHex(DigestKind kind, std::span<const uint8_t> bytes, HexCase letters = HexCase::Lower);

// Lower-case hex digest of a file, read in pieces so a large zip needs no memory of its size; ""
// for a missing file, and for one that cannot be read (logged).
std::string FileDigestHex(const std::string& path, DigestKind kind);

}  // namespace sprout::engine
