/*
 * Keeps a file's bytes unchanged and offers them raw or as a string.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"

namespace sprout::engine {

// Raw content: a data file, a script, a configuration text.
class TextAsset : public Asset {
 public:
  static constexpr AssetType kType = AssetType::TextAsset;

  TextAsset(std::string name, std::vector<uint8_t> bytes) : Asset(std::move(name)), bytes_(std::move(bytes)) {}
  AssetType Type() const override { return kType; }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // Builds a new string on each call, with zero bytes kept and no encoding check.
  std::string Text() const { return std::string(bytes_.begin(), bytes_.end()); }

 protected:
  // The swap frees the buffer, which clear() would keep allocated.
  void ReleaseData() override { std::vector<uint8_t>().swap(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace sprout::engine
