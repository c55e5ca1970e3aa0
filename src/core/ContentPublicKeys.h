#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sprout {

// An Ed25519 public key that content lists must be signed with: 32 raw bytes.
using ContentPublicKey = std::array<uint8_t, 32>;

// The build setting content_public_key: one or more keys, each the Base64 text of its 32 bytes,
// separated by commas or white space (two during a key change). Nothing, and the reason in error,
// when a key is not 32 bytes of Base64 or no key is given.
std::optional<std::vector<ContentPublicKey>> ParseContentPublicKeys(std::string_view text, std::string& error);

}  // namespace sprout
