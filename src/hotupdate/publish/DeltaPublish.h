#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hotupdate/DeltaList.h"
#include "hotupdate/LoadFileInfo.h"

namespace sprout {

struct DeltaPublishResult {
  std::vector<DeltaRecord> records;
  uint64_t bytesSaved = 0;  // whole-file bytes minus patch bytes over the files patched
};

// Writes delta/<base md5>/<name><ext>.zst below versionDir for every file of `records` whose bytes
// changed since a base version folder that still holds its old bytes, keeping only patches below
// `threshold` times the whole file.
DeltaPublishResult PublishDeltas(const std::filesystem::path& versionDir, const FileInfoDictionary& records,
                                 const std::vector<std::filesystem::path>& baseDirs, double threshold);

}  // namespace sprout
