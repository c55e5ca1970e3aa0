#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sprout {

// A patch that does not decode against its base, claims a window above the limit, is cut short,
// or yields other than the expected number of bytes.
class DeltaPatchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Patches are plain zstd frames compressed with the old bytes as a reference prefix, so the
// `zstd --patch-from` tool reads and writes the same format.
class DeltaPatch {
 public:
  // The window log a patch between bytes of these sizes needs: the window must reach from the end
  // of the target back into the start of the base.
  static unsigned windowLogFor(uint64_t baseSize, uint64_t targetSize);

  // Long-distance matching finds the few changed spots of a large file against its old copy.
  static std::string make(std::string_view base, std::string_view target, int level = 19);

  // Decodes the patch file against the base file into outputPath, streaming: the base is mapped,
  // the patch read and the output written in pieces. Refuses a frame whose window log exceeds
  // maxWindowLog and any output other than exactly expectedSize bytes; on any error the output
  // file is removed and DeltaPatchError thrown.
  static void apply(const std::string& basePath, const std::string& patchPath, const std::string& outputPath,
                    uint64_t expectedSize, unsigned maxWindowLog);
};

}  // namespace sprout
