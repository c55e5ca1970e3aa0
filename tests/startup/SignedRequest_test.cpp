/*
 * Checks the request bodies that startup sends. The first test compares the signed text and digest
 * with values written out by hand, and the second recomputes each signature with the service's own
 * functions. Client and service therefore have to agree on member order, on how numbers are
 * written and on the key coming last.
 */
#include "startup/SignedRequest.h"

#include <gtest/gtest.h>

#include "app/serve/MakerService.h"
#include "core/BuildSettings.h"
#include "util/HelperUtil.h"

namespace sprout {
namespace {

const std::string kKey = "abcdefghijklmnopqrstuvwxyz012345";

TEST(SignedRequest, SignsTheFieldsInOrderWithTheKeyLast) {
  SignedRequest::Fields fields = {{"channel", 7}, {"date_time", "1766455200"}, {"ip", "0.0.0.0"}, {"step", "second"}};
  EXPECT_EQ(SignedRequest::SignedText(fields, kKey), "channel=7&date_time=1766455200&ip=0.0.0.0&step=second&" + kKey);

  auto body = nlohmann::ordered_json::parse(SignedRequest::Body(fields, kKey));
  std::vector<std::string> order;
  // ordered_json iterates in the order of the text, so this is the order on the wire, with "sign"
  // after the signed fields.
  for (auto& [name, value] : body.items()) order.push_back(name);
  EXPECT_EQ(order, (std::vector<std::string>{"channel", "date_time", "ip", "step", "sign"}));
  EXPECT_TRUE(body["channel"].is_number());
  EXPECT_EQ(body["sign"], *HelperUtil::GetMd5Str32("channel=7&date_time=1766455200&ip=0.0.0.0&step=second&" + kKey));
  // The key is never sent.
  EXPECT_EQ(SignedRequest::Body(fields, kKey).find(kKey), std::string::npos);
}

TEST(SignedRequest, TheServiceAcceptsBothRequestsOfThisBuild) {
  // AppInfo and Agreement take no key argument, so it has to be in the shared settings before they
  // are called.
  BuildSettings settings;
  settings.request_sign_key = kKey;
  BuildSettings::Use(settings);
  for (const std::string& text : {SignedRequest::AppInfo(), SignedRequest::Agreement("first")}) {
    auto body = nlohmann::ordered_json::parse(text);
    // The body already contains "sign" here, so the digests can only match if the service leaves
    // that member out of the signed text.
    EXPECT_EQ(body["sign"], serve::MakerService::Md5Hex(serve::MakerService::SignedText(body, kKey))) << text;
    EXPECT_EQ(body["ip"], "0.0.0.0");
    EXPECT_EQ(text.find(kKey), std::string::npos);
  }
  auto appInfo = nlohmann::ordered_json::parse(SignedRequest::AppInfo());
  EXPECT_EQ(appInfo["device_id"], "null");
  EXPECT_EQ(appInfo.begin().key(), "channel");
  BuildSettings::Use(BuildSettings{});
}

}  // namespace
}  // namespace sprout
