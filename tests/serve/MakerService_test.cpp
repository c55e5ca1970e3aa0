/*
 * Passes hand-built requests straight to the service's handler, so no socket is involved. Signed
 * adds the digest that the service recomputes from the fields and its own key, and Service builds
 * a configuration holding that same key. What remains to vary is the content of the request, which
 * decides between a reply, a refusal with 403 and a missing document with 404.
 */
#include "app/serve/MakerService.h"

#include <gtest/gtest.h>

namespace sprout::serve {
namespace {

using ordered_json = nlohmann::ordered_json;

// Signs the requests and configures the service; if the two differed, the signed requests would be
// refused.
const std::string kKey = "K3y0fThirtyTwoLettersAndDigits00";

HttpRequest Post(const std::string& path, const std::string& body) {
  HttpRequest r;
  r.method = "POST";
  r.path = r.target = path;
  r.body = body;
  return r;
}

// Takes the fields by value, so the caller's object stays unsigned and can be changed and signed
// again. The ordered type matters because the signed text follows member order, and a reordered
// object would give another digest.
ordered_json Signed(ordered_json fields) {
  fields["sign"] = MakerService::Md5Hex(MakerService::SignedText(fields, kKey));
  return fields;
}

MakerService Service() {
  MakerService::Config config;
  config.signKey = kKey;
  config.appInfo = MakerService::DefaultAppInfo("http://127.0.0.1:1/", "1.0.1", "http://127.0.0.1:2");
  config.documents["second"] = {"Privacy", "隐私 text"};
  return MakerService(config);
}

TEST(MakerService, SignedTextFollowsMemberOrderWithNumbersBare) {
  ordered_json body = {{"channel", 11}, {"date_time", "1700000000"}, {"ip", "0.0.0.0"}, {"step", "second"}};
  EXPECT_EQ(MakerService::SignedText(body, "KEY"), "channel=11&date_time=1700000000&ip=0.0.0.0&step=second&KEY");
  // The well-known MD5 of empty input pins the digest's form: 32 hex digits in lower case.
  EXPECT_EQ(MakerService::Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(MakerService, AnswersOnlyCorrectlySignedRequests) {
  MakerService service = Service();
  ordered_json fields = {{"channel", 10}, {"date_time", "1"}, {"device_id", "null"}, {"ip", "0.0.0.0"}};
  HttpResponse ok = service.Handle(Post(MakerService::kAppInfoPath, Signed(fields).dump()));
  EXPECT_EQ(ok.status, 200);
  auto reply = ordered_json::parse(ok.body);
  EXPECT_EQ(reply["version_android"], "1.0.1");
  // Parsing into ordered_json keeps the order of the text, so begin() is the member that was sent
  // first.
  EXPECT_EQ(reply.begin().key(), "report_status");

  ordered_json tampered = Signed(fields);
  // Changed after signing: the digest still covers channel=10, while the service computes it over
  // channel=11.
  tampered["channel"] = 11;
  EXPECT_EQ(service.Handle(Post(MakerService::kAppInfoPath, tampered.dump())).status, 403);
  EXPECT_EQ(service.Handle(Post(MakerService::kAppInfoPath, "not json")).status, 403);
  // A body that does not parse counts as a rejection just like a wrong signature.
  EXPECT_EQ(service.RejectedCount(), 2);
}

TEST(MakerService, TheDefaultReplyPointsEveryServicePathAtTheServiceItself) {
  MakerService::Config config;
  config.signKey = kKey;
  config.appInfo = MakerService::DefaultAppInfo("http://127.0.0.1:1/", "1.0.1", "");
  MakerService service(config);
  service.UseOwnBase("http://127.0.0.1:4321");
  ordered_json fields = {{"channel", 10}, {"date_time", "1"}, {"device_id", "null"}, {"ip", "0.0.0.0"}};
  auto reply = ordered_json::parse(service.Handle(Post(MakerService::kAppInfoPath, Signed(fields).dump())).body);
  EXPECT_EQ(reply["report_path"], "http://127.0.0.1:4321/log/log.php");
  EXPECT_EQ(reply["login_path"], "http://127.0.0.1:4321/kesto_sdk_tarvo/User/Login/index.php");
  EXPECT_EQ(reply["payorder_path"], "http://127.0.0.1:4321/kesto_sdk_tarvo/Pay/order/index.php");
  EXPECT_EQ(reply["gift_path"], "http://127.0.0.1:4321/kesto_sdk_tarvo/Activecode/index.php");
  EXPECT_EQ(reply["source_path"], "http://127.0.0.1:1/") << "full URLs are sent as they are";
}

TEST(MakerService, DocumentsComeBase64AndReportsAreRecorded) {
  MakerService service = Service();
  ordered_json fields = {{"channel", 10}, {"date_time", "1"}, {"ip", "0.0.0.0"}, {"step", "second"}};
  HttpResponse doc = service.Handle(Post(MakerService::kAgreementPath, Signed(fields).dump()));
  ASSERT_EQ(doc.status, 200);
  auto reply = ordered_json::parse(doc.body);
  EXPECT_EQ(reply["title"], "Privacy");
  // Only the content is encoded, over its UTF-8 bytes; the title above arrives as plain text.
  EXPECT_EQ(reply["content"], MakerService::Base64("隐私 text"));
  // Service() configures a document for "second" only. The fields are signed again after the
  // change, so the answer is 404 for an unknown document and not 403 for a bad signature.
  fields["step"] = "first";
  EXPECT_EQ(service.Handle(Post(MakerService::kAgreementPath, Signed(fields).dump())).status, 404);

  // This report carries no "sign" member and is still recorded, with its text unchanged.
  service.Handle(Post(MakerService::kReportPath, R"({"header_type":"client_error"})"));
  ASSERT_EQ(service.Reports().size(), 1u);
  EXPECT_EQ(service.Reports()[0], R"({"header_type":"client_error"})");
}

}  // namespace
}  // namespace sprout::serve
