#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sprout {

// The members of the maker's application-information reply, read in the reply's order. Reading
// stops at the first member that is missing or of the wrong JSON type: the members before it are
// kept, since they still count, and `error` says why it stopped.
struct AppInfoReply {
  std::optional<int32_t> reportState;  // "report_status"; a text that is no integer gives 0
  std::optional<std::string> reportPath, loginPath, payOrderPath, giftPath, extra, notice;
  std::optional<std::string> serverVersion;  // "version_" + platform word
  // "source_path" for "apk_status" 0 or 1, "check_path" for 2; never read for other values.
  std::optional<std::string> contentBase;
  std::optional<bool> policy;  // "private_policy_display" is 1
  std::string error;           // empty when every member was read

  static AppInfoReply Read(const std::string& text, const std::string& platformWord);
};

}  // namespace sprout
