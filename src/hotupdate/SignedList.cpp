/*
 * Decides whether a downloaded list or zip may be used, from a signed statement fetched beside the
 * list. CheckSignature starts FetchSignature as a routine on the host, and its completion hands
 * the bytes to Trusted, which reads the statement, compares it with the list through Misfit and
 * lastly consults PublishSequence. ZipMatches then ties a zip to the digests its list gives. With
 * no key set, Trusted accepts at once, while a zip is still compared with a listed MD5. The parsed
 * keys are the one state kept here between calls, under a lock.
 */
#include "hotupdate/SignedList.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <strings.h>

#include "core/BuildSettings.h"
#include "core/ResourcesUtil.h"
#include "diagnostics/Logger.h"
#include "engine/Component.h"
#include "engine/Digest.h"
#include "engine/WebRequest.h"
#include "hotupdate/ContentSignature.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ListLimits.h"
#include "hotupdate/PublishSequence.h"

namespace sprout {

namespace {

// In bytes: a reply of 1024 still counts as a signature, one of 1025 does not.
constexpr uint64_t kSignatureFileLimit = 1024;

// The statement of a signature file under the keys of the current settings, parsed once per
// distinct setting text. The key that last verified is tried first: during a key change every
// list of a start carries the same one, so only the first list of a run may pay for a second
// check.
std::optional<ListStatement> StatementUnderSettingKeys(const std::string& signature, ListStatement::Refusal& why) {
  // Guards the two statics below, since a check may reorder keys while it runs.
  static std::mutex lock;
  static std::string parsedText;
  static std::vector<ContentSignature::PublicKey> keys;
  std::lock_guard guard(lock);
  const std::string& text = BuildSettings::Current().content_public_key;
  if (text != parsedText) {
    std::string error;
    // Text that does not parse leaves no keys, yet it is still kept as parsedText, so it is parsed
    // once rather than for each list.
    keys = ParseContentPublicKeys(text, error).value_or(std::vector<ContentSignature::PublicKey>{});
    parsedText = text;
  }
  size_t verified = 0;
  auto statement = ListStatement::Read(signature, keys, why, &verified);
  // With keys A, B, C and C verifying, verified is 2 and the order becomes C, B, A. Index 0 needs
  // no swap.
  if (statement && verified > 0) std::swap(keys[0], keys[verified]);
  return statement;
}

bool IsPackaged(ListRole role) { return role == ListRole::PackagedList || role == ListRole::PackagedScriptList; }

std::string UtcText(int64_t seconds) {
  const std::time_t time = std::time_t(seconds);
  std::tm parts{};
  char text[32] = "?";
  // gmtime_r fails for a year it cannot represent; the text then stays "?".
  if (gmtime_r(&time, &parts)) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// Why a verified statement does not fit the list it came with; empty when it does.
std::string Misfit(const ListStatement& statement, ListRole role, std::span<const uint8_t> list,
                   std::string_view version) {
  // The cheap comparison of roles comes before hashing, which reads the whole list.
  if (statement.role != role)
    return "it is signed as the " + std::string(ListRoleName(statement.role)) + ", not the " +
           std::string(ListRoleName(role));
  if (engine::DigestHex(engine::DigestKind::Sha256, list) != statement.sha256)
    return "its bytes are not the ones its signed statement names (sha256)";
  if (!IsPackaged(role)) {
    // An unknown server version is the empty text, which a statement naming a version does not
    // match.
    const std::string& asked = version.empty() ? ResourcesUtil::SERVER_RES_VERSION : std::string(version);
    if (statement.version != asked)
      return "it is signed for content version " + statement.version + ", not " +
             (asked.empty() ? "(none known)" : asked);
  }
  if (statement.expires) {
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // An expiry of 10000 is accepted up to a clock of 13600 and refused from 13601.
    if (now > *statement.expires + SignedList::kExpiryGraceSeconds)
      return "its signed statement expired at " + UtcText(*statement.expires) + " (the device's clock reads " +
             UtcText(now) + "; grace " + std::to_string(SignedList::kExpiryGraceSeconds) + " s)";
  }
  return {};
}

}  // namespace

// The sizes are compared first because strcasecmp stops at a NUL. Two empty texts are equal, so a
// caller must rule out an empty digest itself.
bool SignedList::SameMd5(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool SignedList::Required() { return !BuildSettings::Current().content_public_key.empty(); }

void SignedList::CheckSignature(engine::Component* host, const std::string& url, ListRole role,
                                std::span<const uint8_t> list, std::function<void(bool trusted)> then,
                                std::string version) {
  // The routine outlives this call, so the lambda owns url and version, while list remains a view
  // of the caller's bytes.
  host->StartRoutine(FetchSignature(url, [url, role, list, then = std::move(then),
                                          version = std::move(version)](const std::optional<Bytes>& signature) {
    const bool trusted = Trusted(url, role, list, signature, version);
    if (then) then(trusted);
  }));
}

engine::Routine SignedList::FetchSignature(std::string listUrl, SignatureDone done) {
  auto request = engine::WebRequest::Get(listUrl + ContentSignature::kSuffix);
  request->SetDeadline(ListLimits::Deadline());
  request->Send();
  while (!request->IsDone()) {
    // A signature file is a few hundred characters; a server sending more is
    // not sending one.
    if (request->DownloadedBytes() > kSignatureFileLimit) request->Dispose();
    co_await engine::NextFrame{};
  }
  // The size is tested again because a reply can grow past the limit and finish between two
  // frames.
  const bool ok = request->Result() == engine::WebRequestResult::Success && request->Data().size() <= kSignatureFileLimit;
  std::optional<Bytes> signature = ok ? std::optional<Bytes>(request->Data()) : std::nullopt;
  request->Dispose();
  if (done) done(signature);
}

bool SignedList::Trusted(const std::string& listUrl, ListRole role, std::span<const uint8_t> list,
                         const std::optional<Bytes>& signature, std::string_view version) {
  if (!Required()) return true;
  const auto refuse = [&listUrl](const std::string& why) {
    Logger::LogError("[http] refused " + listUrl + ": " + why);
    return false;
  };
  if (!signature) return refuse(std::string("its signature ") + ContentSignature::kSuffix + " is missing");
  ListStatement::Refusal why = ListStatement::Refusal::None;
  const auto statement = StatementUnderSettingKeys(*signature, why);
  if (!statement) {
    // A bare signature names no place and no publish: taking it would let any
    // older signed release back in.
    if (why == ListStatement::Refusal::OldFormat)
      return refuse(
          "its signature carries no statement (the form before "
          "publishes were numbered): publish it again");
    return refuse("its signature does not verify");
  }
  if (const std::string misfit = Misfit(*statement, role, list, version); !misfit.empty()) return refuse(misfit);
  // Reached only after all the checks above, so a list they refuse leaves PublishSequence
  // untouched. Packaged lists raise the floor and are not themselves held to it.
  if (IsPackaged(role)) {
    PublishSequence::RaiseFloor(statement->sequence);
    return true;
  }
  std::string older;
  if (!PublishSequence::Admit(statement->sequence, older)) return refuse(older);
  return true;
}

// A missing MD5 is settled first, whether or not a SHA-256 is listed.
bool SignedList::ZipMatches(const std::string& zipPath, const std::string& listedMd5, const std::string& listedSha256) {
  if (listedMd5.empty()) {
    if (!Required()) return true;
    Logger::LogError("[http] refused " + zipPath + ": its signed list gives no md5");
    return false;
  }
  // With a SHA-256 listed, the MD5 of the same bytes proves nothing more.
  if (!listedSha256.empty()) {
    const std::string sha256 = engine::FileDigestHex(zipPath, engine::DigestKind::Sha256);
    // Unlike the MD5 comparison, this one is case-sensitive.
    if (sha256 == listedSha256) return true;
    Logger::LogError("[http] refused " + zipPath + ": sha256 " + sha256 + " differs from the listed " + listedSha256);
    return false;
  }
  const std::string actual = JsonResTool::FileMD5Coding(zipPath);
  if (SameMd5(actual, listedMd5)) return true;
  Logger::LogError("[http] refused " + zipPath + ": md5 " + actual + " differs from the listed " + listedMd5);
  return false;
}

}  // namespace sprout
