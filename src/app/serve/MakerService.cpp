/*
 * Answers POST requests on three paths. Report bodies are stored as they come, without a
 * signature; the application-information and agreement requests must be JSON objects whose "sign"
 * matches an MD5 computed over their other members. Member order is part of the signed text, hence
 * ordered_json throughout. The mutex guards ownBase_, reports_ and rejected_, while config_ is
 * only read after construction and needs no lock.
 */
#include "app/serve/MakerService.h"

#include <openssl/evp.h>

#include <fstream>

namespace sprout::serve {

using ordered_json = nlohmann::ordered_json;

MakerService::MakerService(Config config) : config_(std::move(config)) {}

// Value types differ on purpose of the reply's shape: the status members are strings, while
// "private_policy_display" is a number. With an empty makerBase the four service paths begin with
// "/", the form that AppInfoReply completes.
ordered_json MakerService::DefaultAppInfo(const std::string& contentBase, const std::string& version,
                                          const std::string& makerBase) {
  ordered_json reply = ordered_json::object();
  reply["report_status"] = "1";
  reply["report_path"] = makerBase + kReportPath;
  reply["login_path"] = makerBase + kLoginPath;
  reply["payorder_path"] = makerBase + kPayOrderPath;
  reply["gift_path"] = makerBase + kGiftPath;
  reply["extra"] = "";
  reply["notice"] = "";
  reply["version_android"] = version;
  reply["apk_status"] = "1";
  reply["source_path"] = contentBase;
  reply["check_path"] = contentBase;
  reply["private_policy_display"] = 1;
  return reply;
}

void MakerService::UseOwnBase(std::string base) {
  std::lock_guard lock(mutex_);
  ownBase_ = std::move(base);
}

ordered_json MakerService::AppInfoReply() const {
  std::lock_guard lock(mutex_);
  // Works on a copy, so the configured paths stay bare and a later UseOwnBase takes effect on the
  // next reply.
  ordered_json reply = config_.appInfo;
  for (const char* member : {"report_path", "login_path", "payorder_path", "gift_path"}) {
    auto it = reply.find(member);
    // Only strings starting with "/" get the base in front; full URLs, other types and absent
    // members are left alone.
    if (it != reply.end() && it->is_string() && it->get<std::string>().starts_with('/'))
      *it = ownBase_ + it->get<std::string>();
  }
  return reply;
}

// Strings are written bare and other values as JSON text. A body of {"a":"x","n":5,"sign":"..."}
// with the key K gives "a=x&n=5&K".
std::string MakerService::SignedText(const ordered_json& body, const std::string& key) {
  std::string text;
  for (auto& [name, value] : body.items()) {
    if (name == "sign") break;
    if (!text.empty()) text += "&";
    text += name + "=" + (value.is_string() ? value.get<std::string>() : value.dump());
  }
  return text + "&" + key;
}

// Gives 32 lower-case digits. VerifySigned compares exactly, so a signature in upper case does not
// match.
std::string MakerService::Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < length; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string MakerService::Base64(const std::string& bytes) {
  // Every 3 input bytes, or part of them, become 4 characters, and EVP_EncodeBlock adds a
  // terminating NUL that needs room. For 4 bytes that is 9 characters, cut to 8 by the resize
  // below.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  out.resize(size_t(n));
  return out;
}

bool MakerService::VerifySigned(const std::string& body, ordered_json* parsed, std::string* why) const {
  *parsed = ordered_json::parse(body, nullptr, false);
  // Parsing runs with exceptions off, so malformed text yields a discarded value that fails this
  // test just as an array or a number does.
  if (!parsed->is_object()) {
    *why = "body is not a JSON object";
    return false;
  }
  if (!parsed->contains("sign") || !(*parsed)["sign"].is_string()) {
    *why = "no sign";
    return false;
  }
  if ((*parsed)["sign"].get<std::string>() != Md5Hex(SignedText(*parsed, config_.signKey))) {
    *why = "bad signature";
    return false;
  }
  return true;
}

static HttpResponse Json(int status, const std::string& body) {
  HttpResponse response;
  response.status = status;
  response.headers.push_back({"Content-Type", "application/json;charset=utf-8"});
  response.body = body;
  return response;
}

HttpResponse MakerService::Handle(const HttpRequest& request) {
  if (request.method != "POST") return Json(405, R"({"error":"POST only"})");
  if (request.path == kReportPath) {
    // Held during the file write too, so lines from parallel connections do not mix and the file
    // keeps the order of reports_.
    std::lock_guard lock(mutex_);
    reports_.push_back(request.body);
    if (!config_.reportsFile.empty()) {
      std::ofstream out(config_.reportsFile, std::ios::app | std::ios::binary);
      out << request.body << "\n";
    }
    return Json(200, R"({"code":0})");
  }
  bool appInfo = request.path == kAppInfoPath;
  // Unknown paths are answered before the signature check and do not add to the rejected count.
  if (!appInfo && request.path != kAgreementPath) return Json(404, R"({"error":"unknown path"})");

  ordered_json body;
  std::string why;
  if (!VerifySigned(request.body, &body, &why)) {
    std::lock_guard lock(mutex_);
    ++rejected_;
    return Json(403, ordered_json{{"error", why}}.dump());
  }
  // Must be called without mutex_ held: AppInfoReply locks it, and a std::mutex cannot be locked
  // twice by one thread.
  if (appInfo) return Json(200, AppInfoReply().dump());

  std::string step = body.value("step", "");
  auto doc = config_.documents.find(step);
  if (doc == config_.documents.end()) return Json(404, R"({"error":"unknown step"})");
  ordered_json reply = ordered_json::object();
  reply["title"] = doc->second.title;
  reply["content"] = Base64(doc->second.text);
  return Json(200, reply.dump());
}

std::vector<std::string> MakerService::Reports() const {
  std::lock_guard lock(mutex_);
  // The copy is made under the lock, so callers can read it while new reports arrive.
  return reports_;
}

int MakerService::RejectedCount() const {
  std::lock_guard lock(mutex_);
  return rejected_;
}

}  // namespace sprout::serve
