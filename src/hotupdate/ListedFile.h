#pragma once

#include <cstdint>
#include <string_view>

#include "hotupdate/LoadFileInfo.h"

namespace sprout {

// What a list record lets a download of its file take.
struct ListedFile {
  // 32 hexadecimal digits in any letter case: the only MD5 text a record may
  // give.
  static bool IsMd5Text(std::string_view text);
  // The most bytes the file may arrive with: its listed size (kibibytes with
  // three decimals, so a little slack), or the general file cap when the list
  // gives no usable size.
  static uint64_t BodyLimit(const LoadFileInfo &file);
};

} // namespace sprout
