// Any bytes as a list's signature file or as the public-key setting: nothing crashes, and only the
// one genuine signature (RFC 8032, test 1: the empty message) verifies.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ContentPublicKeys.h"
#include "hotupdate/ContentSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using sprout::ContentSignature;
  using sprout::ParseContentPublicKeys;
  static const std::string genuine =
      "5VZDAMNgrHKQhuLMgG6CioSHfx645dl02HPgZSJJAVVfuIIVkKM7rMYeOXAc+bRr0lv18FlbviRlUUFDjnoQCw==";
  static const auto keys = [] {
    std::string error;
    return *ParseContentPublicKeys("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=", error);
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (ContentSignature::Verify({}, text, keys)) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string_view::npos || text.substr(first, last - first + 1) != genuine) std::abort();
  }
  std::string error;
  if (const auto parsed = ParseContentPublicKeys(text, error)) {
    if (parsed->empty()) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
