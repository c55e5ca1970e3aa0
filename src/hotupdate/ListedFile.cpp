#include "hotupdate/ListedFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/BuildSettings.h"

namespace sprout {

bool ListedFile::IsMd5Text(std::string_view text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(uint8_t(c));
         });
}

uint64_t ListedFile::BodyLimit(const LoadFileInfo &file) {
  constexpr uint64_t kRoundingSlack = 16;
  // A size of zero or less says nothing: the MD5 still decides.
  if (!(file.size > 0))
    return BuildSettings::Current().max_file_bytes;
  return uint64_t(std::ceil(double(file.size) * 1024.0)) + kRoundingSlack;
}

} // namespace sprout
