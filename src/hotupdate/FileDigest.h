#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sprout {

enum class DigestKind { Md5, Sha256 };

// Lower-case hex digest of a file, read in pieces so a large zip needs no
// memory of its size; "" for a missing file, and for one that cannot be read
// (logged).
std::string FileDigestHex(const std::string &path, DigestKind kind);
// Lower-case hex SHA-256 of bytes.
std::string Sha256Hex(std::span<const uint8_t> bytes);

} // namespace sprout
