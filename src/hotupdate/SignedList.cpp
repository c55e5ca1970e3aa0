#include "hotupdate/SignedList.h"

#include <mutex>
#include <strings.h>

#include "core/BuildSettings.h"
#include "diagnostics/Logger.h"
#include "engine/Component.h"
#include "engine/WebRequest.h"
#include "hotupdate/ContentSignature.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ListLimits.h"

namespace sprout {

namespace {

constexpr uint64_t kSignatureFileLimit = 1024;

// The keys of the current settings, parsed once per distinct setting text. The
// key that last verified is tried first: during a key change every list of a
// start carries the same one, so only the first list of a run may pay for a
// second check.
bool VerifiesUnderSettingKeys(std::span<const uint8_t> list,
                              const std::string &signature) {
  static std::mutex lock;
  static std::string parsedText;
  static std::vector<ContentSignature::PublicKey> keys;
  std::lock_guard guard(lock);
  const std::string &text = BuildSettings::Current().content_public_key;
  if (text != parsedText) {
    std::string error;
    keys = ParseContentPublicKeys(text, error)
               .value_or(std::vector<ContentSignature::PublicKey>{});
    parsedText = text;
  }
  const auto verified = ContentSignature::VerifyingKey(list, signature, keys);
  if (verified && *verified > 0)
    std::swap(keys[0], keys[*verified]);
  return verified.has_value();
}

} // namespace

bool SignedList::SameMd5(const std::string &a, const std::string &b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool SignedList::Required() {
  return !BuildSettings::Current().content_public_key.empty();
}

void SignedList::CheckSignature(engine::Component *host, const std::string &url,
                                std::span<const uint8_t> list,
                                std::function<void(bool trusted)> then) {
  host->StartRoutine(
      FetchSignature(url, [url, list, then = std::move(then)](
                              const std::optional<Bytes> &signature) {
        const bool trusted = Trusted(url, list, signature);
        if (then)
          then(trusted);
      }));
}

engine::Routine SignedList::FetchSignature(std::string listUrl,
                                           SignatureDone done) {
  auto request = engine::WebRequest::Get(listUrl + ContentSignature::kSuffix);
  request->SetDeadline(ListLimits::Deadline());
  request->Send();
  while (!request->IsDone()) {
    // A signature is 88 characters; a server sending more is not sending one.
    if (request->DownloadedBytes() > kSignatureFileLimit)
      request->Dispose();
    co_await engine::NextFrame{};
  }
  const bool ok = request->Result() == engine::WebRequestResult::Success &&
                  request->Data().size() <= kSignatureFileLimit;
  std::optional<Bytes> signature =
      ok ? std::optional<Bytes>(request->Data()) : std::nullopt;
  request->Dispose();
  if (done)
    done(signature);
}

bool SignedList::Trusted(const std::string &listUrl,
                         std::span<const uint8_t> list,
                         const std::optional<Bytes> &signature) {
  if (!Required())
    return true;
  if (!signature) {
    Logger::LogError("[http] refused " + listUrl + ": its signature " +
                     ContentSignature::kSuffix + " is missing");
    return false;
  }
  if (!VerifiesUnderSettingKeys(list, *signature)) {
    Logger::LogError("[http] refused " + listUrl +
                     ": its signature does not verify");
    return false;
  }
  return true;
}

bool SignedList::ZipMatches(const std::string &zipPath,
                            const std::string &listedMd5) {
  if (listedMd5.empty()) {
    if (!Required())
      return true;
    Logger::LogError("[http] refused " + zipPath +
                     ": its signed list gives no md5");
    return false;
  }
  const std::string actual = JsonResTool::FileMD5Coding(zipPath);
  if (SameMd5(actual, listedMd5))
    return true;
  Logger::LogError("[http] refused " + zipPath + ": md5 " + actual +
                   " differs from the listed " + listedMd5);
  return false;
}

} // namespace sprout
