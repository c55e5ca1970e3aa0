#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sprout {

// One patch of the delta list: the file it rebuilds and the bytes it needs before and after.
struct DeltaRecord {
  std::string name;
  std::string baseMd5;
  std::string targetMd5;
  uint64_t baseSize = 0;
  uint64_t targetSize = 0;
  uint64_t patchSize = 0;
  std::string patchMd5;
};

// The delta list as the compressed JSON document of the file-list family.
std::vector<uint8_t> EncodeDeltaList(const std::vector<DeltaRecord>& records);
// Throws FileListError on a document or record that cannot be read: a list half understood
// could point a file at the wrong patch.
std::vector<DeltaRecord> DecodeDeltaList(std::span<const uint8_t> bytes);

// Where a patch is served, relative to the version folder.
std::string DeltaPatchPath(const std::string& baseMd5, const std::string& relativePath);

}  // namespace sprout
