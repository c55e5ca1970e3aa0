#pragma once

#include <string>

#include "hotupdate/LoadFileInfo.h"

namespace sprout {

// The files a zip unpacked against the zip's own list.
class UnpackedZipCheck {
 public:
  // Drops (and logs) the records whose file under root does not hold the listed bytes, so the
  // local list never claims them and they are fetched again.
  static void KeepMatching(FileInfoDictionary& records, const std::string& root);
};

}  // namespace sprout
