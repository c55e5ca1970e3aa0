#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/SharedBytes.h"

namespace sprout::engine {

struct MemoryCursor;

// A zip archive held in memory, its entries read by name. The bytes are the bundle's file data:
// they stay while the archive lives.
class BundleArchive {
 public:
  // Throws AssetError when the bytes are not a readable zip archive.
  explicit BundleArchive(std::vector<uint8_t> bytes);
  ~BundleArchive();
  BundleArchive(const BundleArchive&) = delete;
  BundleArchive& operator=(const BundleArchive&) = delete;

  bool Has(const std::string& entry) const;
  // The whole inflated entry; throws AssetError when it is missing, damaged or larger than it claims.
  std::vector<uint8_t> Read(const std::string& entry) const;
  // A stored (not deflated) entry's bytes in place, keeping the archive's bytes alive; none for a
  // deflated, missing or damaged one.
  std::optional<SharedBytes> ReadInPlace(const std::string& entry) const;

  size_t SizeInBytes() const { return bytes_->size(); }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  std::unique_ptr<MemoryCursor> cursor_;
  void* zip_ = nullptr;
};

}  // namespace sprout::engine
