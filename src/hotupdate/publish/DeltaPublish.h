#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hotupdate/LoadFileInfo.h"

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

struct DeltaPublishResult {
  std::vector<DeltaRecord> records;
  uint64_t bytesSaved = 0;  // whole-file bytes minus patch bytes over the files patched
};

// Writes delta/<base md5>/<name><ext>.zst below versionDir for every file of `records` whose bytes
// changed since a base version folder that still holds its old bytes, keeping only patches below
// `threshold` times the whole file.
DeltaPublishResult PublishDeltas(const std::filesystem::path& versionDir, const FileInfoDictionary& records,
                                 const std::vector<std::filesystem::path>& baseDirs, double threshold);

// The delta list as the compressed JSON document of the file-list family.
std::vector<uint8_t> EncodeDeltaList(const std::vector<DeltaRecord>& records);

}  // namespace sprout
