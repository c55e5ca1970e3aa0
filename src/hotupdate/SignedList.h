#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/Routine.h"
#include "hotupdate/ListStatement.h"

namespace sprout::engine {
class Component;
}

namespace sprout {

// What the client trusts of the content it fetches. With `content_public_key` set, a list counts
// as fetched only when the signed statement beside it (its URL + ".sig") verifies and binds it to
// the place it was fetched for, and every zip must match the MD5 its signed list gives. Without
// the setting lists pass as they come.
class SignedList {
 public:
  using Bytes = std::string;
  using SignatureDone = std::function<void(const std::optional<Bytes>& signature)>;

  static bool Required();

  // The completion of a fetch of the list at url, passed on to done once the list is trusted:
  // without a key at once; with one after the signature is fetched on host and checked, and as
  // none when it is missing, does not verify or signs the list for another place. version: the
  // content version the statement must name, when it is not the server's (a whole-version zip).
  // The bytes are moved through, never copied: a list may be tens of megabytes.
  template <class Buffer>
  static std::function<void(std::optional<Buffer>)> Verified(engine::Component* host, std::string url, ListRole role,
                                                             std::function<void(std::optional<Buffer>)> done,
                                                             std::string version = {}) {
    return [host, url = std::move(url), role, done = std::move(done),
            version = std::move(version)](std::optional<Buffer> list) {
      if (!Required() || !list) {
        if (done) done(std::move(list));
        return;
      }
      auto kept = std::make_shared<Buffer>(std::move(*list));
      const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(kept->data()), kept->size());
      CheckSignature(
          host, url, role, bytes,
          [kept, done](bool trusted) {
            if (done) done(trusted ? std::optional<Buffer>(std::move(*kept)) : std::nullopt);
          },
          version);
    };
  }
  // Fetches the signature of the list at url on host, then tells whether list is trusted. The
  // bytes must live until then runs.
  static void CheckSignature(engine::Component* host, const std::string& url, ListRole role,
                             std::span<const uint8_t> list, std::function<void(bool trusted)> then,
                             std::string version = {});
  // Fetches listUrl + ".sig"; none when it cannot be fetched.
  static engine::Routine FetchSignature(std::string listUrl, SignatureDone done);
  // The check itself: the signature verifies, and its statement names these bytes, this role,
  // the content version asked for (version; SERVER_RES_VERSION when empty, none for the packaged
  // lists), has not expired and comes from a publish this start may use. A refusal is logged
  // naming the list.
  static bool Trusted(const std::string& listUrl, ListRole role, std::span<const uint8_t> list,
                      const std::optional<Bytes>& signature, std::string_view version = {});
  // A statement past its expiry is still taken for this long: device clocks drift.
  static constexpr int64_t kExpiryGraceSeconds = 3600;

  // A fetched zip against the SHA-256 its list gives, or else the MD5 (any letter case). An entry
  // without an MD5 passes only while lists are not signed.
  static bool ZipMatches(const std::string& zipPath, const std::string& listedMd5,
                         const std::string& listedSha256 = {});
  // MD5 texts compare in any letter case.
  static bool SameMd5(const std::string& a, const std::string& b);
};

}  // namespace sprout
