// The file-list document, zip bundle list and hot-fix list readers on arbitrary bytes: a clear
// FileListError or records, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>

#include "hotupdate/JsonResTool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using sprout::JsonResTool;
  if (size == 0) return 0;
  // The first byte picks compressed or plain documents, so both paths see the rest.
  JsonResTool::isZip = (data[0] & 1) == 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  sprout::FileInfoDictionary dict;
  try {
    JsonResTool::LoadPathFile(sprout::FileSourceType::Server, bytes, dict);
  } catch (const sprout::FileListError&) {
  }
  for (const auto& [name, info] : dict) {
    if (name != info.name) __builtin_trap();
  }
  try {
    JsonResTool::LoadZipBundleList(bytes);
  } catch (const sprout::FileListError&) {
  }
  try {
    JsonResTool::LoadHotfixList(bytes);
  } catch (const sprout::FileListError&) {
  }
  JsonResTool::isZip = true;
  return 0;
}
