#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace sprout {

// Replaces the file at path with bytes so that a crash or a full disk leaves either the old file or
// the new one: written to a temporary file in the same folder, flushed to disk, then renamed over
// the old one. Throws std::system_error when any step fails (the old file then stays).
void WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace sprout
