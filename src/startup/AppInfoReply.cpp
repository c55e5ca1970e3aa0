/*
 * Reads the application-information reply into optional members, one after another. The helpers
 * throw UnusableReply at the first unusable member and Read catches it, so what was assigned
 * before survives. Moving a line in Read therefore changes which values a partial reply yields.
 */
#include "startup/AppInfoReply.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace sprout {

namespace {

// A member of the reply that is missing or of the wrong JSON type.
struct UnusableReply : std::runtime_error {
  using std::runtime_error::runtime_error;
};

const nlohmann::json& Member(const nlohmann::json& reply, const std::string& name) {
  auto it = reply.find(name);
  if (it == reply.end()) throw UnusableReply("app_info has no \"" + name + "\"");
  return *it;
}

std::string StringMember(const nlohmann::json& reply, const std::string& name) {
  const auto& value = Member(reply, name);
  if (!value.is_string()) throw UnusableReply("app_info \"" + name + "\" is not a string");
  return value.get<std::string>();
}

// The whole text must be a number that fits: "12" gives 12, while "12a", " 12", an empty text or
// an overflow gives 0.
int32_t IntegerText(const std::string& text) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

AppInfoReply AppInfoReply::Read(const std::string& text, const std::string& platformWord) {
  AppInfoReply read;
  try {
    const auto reply = nlohmann::json::parse(text, nullptr, false);
    if (reply.is_discarded() || !reply.is_object()) throw UnusableReply("app_info is not a JSON object");
    read.reportState = IntegerText(StringMember(reply, "report_status"));
    read.reportPath = StringMember(reply, "report_path");
    read.loginPath = StringMember(reply, "login_path");
    read.payOrderPath = StringMember(reply, "payorder_path");
    read.giftPath = StringMember(reply, "gift_path");
    read.extra = StringMember(reply, "extra");
    read.notice = StringMember(reply, "notice");
    // A platform word of "android" reads "version_android".
    read.serverVersion = StringMember(reply, "version_" + platformWord);
    const int32_t apkStatus = IntegerText(StringMember(reply, "apk_status"));
    // Text that is no integer counts as 0 and so selects "source_path". A status of "3" reads
    // neither path, leaves contentBase empty and goes on to the policy.
    if (apkStatus == 0 || apkStatus == 1) read.contentBase = StringMember(reply, "source_path");
    if (apkStatus == 2) read.contentBase = StringMember(reply, "check_path");
    const auto& policy = Member(reply, "private_policy_display");
    if (!policy.is_number()) throw UnusableReply("app_info \"private_policy_display\" is not a number");
    // The comparison is numeric, so 1.0 also counts as 1; other numbers give false, not an error.
    read.policy = policy == 1;
  } catch (const UnusableReply& e) {
    read.error = e.what();
  }
  return read;
}

}  // namespace sprout
