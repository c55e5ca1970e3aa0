#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/serve/HttpServer.h"

namespace sprout::serve {

// A local stand-in for the maker's service: the signed application-information and
// privacy-document requests, and the exception reports, on loopback.
class MakerService {
 public:
  struct Document {
    std::string title;
    std::string text;  // sent Base64-encoded as "content"
  };

  struct Config {
    std::string signKey;
    // Sent as the application-information reply, member order kept.
    nlohmann::ordered_json appInfo = nlohmann::ordered_json::object();
    std::map<std::string, Document> documents;  // by "step": "first", "second", "third"
    std::string reportsFile;                    // each report body appended as one line, when set
  };

  static constexpr const char* kAppInfoPath = "/kesto_sdk_tarvo/User/ClientInfo/index.php";
  static constexpr const char* kAgreementPath = "/sdk_tarvo/User/PrivacyAgreement/index.php";
  static constexpr const char* kReportPath = "/log/log.php";
  static constexpr const char* kLoginPath = "/kesto_sdk_tarvo/User/Login/index.php";
  static constexpr const char* kPayOrderPath = "/kesto_sdk_tarvo/Pay/order/index.php";
  static constexpr const char* kGiftPath = "/kesto_sdk_tarvo/Activecode/index.php";

  explicit MakerService(Config config);

  // A reply with every member the client reads, pointing at a content server base; the report,
  // login, payment and gift paths are the service's own at `makerBase` ("" leaves them as paths,
  // answered against the base given to UseOwnBase).
  static nlohmann::ordered_json DefaultAppInfo(const std::string& contentBase, const std::string& version,
                                               const std::string& makerBase);

  // Where this service is reached; reply members "report_path", "login_path", "payorder_path" and
  // "gift_path" that are bare paths ("/log/log.php") are sent as this base plus the path.
  void UseOwnBase(std::string base);

  HttpResponse Handle(const HttpRequest& request);

  // The "k=v&k=v&KEY" text signed by the client, from the members before "sign" in order.
  static std::string SignedText(const nlohmann::ordered_json& body, const std::string& key);
  static std::string Md5Hex(const std::string& text);
  static std::string Base64(const std::string& bytes);

  std::vector<std::string> Reports() const;
  int RejectedCount() const;

 private:
  bool VerifySigned(const std::string& body, nlohmann::ordered_json* parsed, std::string* why) const;
  nlohmann::ordered_json AppInfoReply() const;

  Config config_;
  mutable std::mutex mutex_;
  std::string ownBase_;
  std::vector<std::string> reports_;
  int rejected_ = 0;
};

}  // namespace sprout::serve
