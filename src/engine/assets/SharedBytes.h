#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sprout::engine {

// Bytes that stay as long as anyone holds them: a copy of their own, or a stretch of a larger
// buffer (a bundle's file) that the owner keeps alive.
struct SharedBytes {
  std::shared_ptr<const void> owner;
  std::span<const uint8_t> view;

  static SharedBytes Copy(std::span<const uint8_t> bytes) {
    auto copy = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    return {copy, *copy};
  }
  explicit operator bool() const { return owner != nullptr; }
};

}  // namespace sprout::engine
