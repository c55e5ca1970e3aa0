#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "engine/Routine.h"

namespace sprout::engine {
class Component;
}

namespace sprout {

// What the client trusts of the content it fetches. With `content_public_key` set, a list counts
// as fetched only when the signature beside it (its URL + ".sig") verifies, and every zip must
// match the MD5 its signed list gives. Without the setting lists pass as they come.
class SignedList {
 public:
  using Bytes = std::string;
  using SignatureDone = std::function<void(const std::optional<Bytes>& signature)>;

  static bool Required();

  // The completion of a fetch of the list at url, passed on to done once the list is trusted:
  // without a key at once; with one after the signature is fetched on host and checked, and as
  // none when it is missing or does not verify.
  template <class Buffer>
  static std::function<void(const std::optional<Buffer>&)> Verified(
      engine::Component* host, std::string url, std::function<void(const std::optional<Buffer>&)> done) {
    return [host, url = std::move(url), done = std::move(done)](const std::optional<Buffer>& list) {
      if (!Required() || !list) {
        if (done) done(list);
        return;
      }
      auto kept = std::make_shared<Buffer>(*list);
      const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(kept->data()), kept->size());
      CheckSignature(host, url, bytes, [kept, done](bool trusted) {
        if (done) done(trusted ? std::optional<Buffer>(*kept) : std::nullopt);
      });
    };
  }
  // Fetches the signature of the list at url on host, then tells whether list is trusted. The
  // bytes must live until then runs.
  static void CheckSignature(engine::Component* host, const std::string& url, std::span<const uint8_t> list,
                             std::function<void(bool trusted)> then);
  // Fetches listUrl + ".sig"; none when it cannot be fetched.
  static engine::Routine FetchSignature(std::string listUrl, SignatureDone done);
  // The check itself; a refusal is logged naming the list.
  static bool Trusted(const std::string& listUrl, std::span<const uint8_t> list, const std::optional<Bytes>& signature);

  // A fetched zip against the MD5 its list gives (any letter case). An entry without one passes
  // only while lists are not signed.
  static bool ZipMatches(const std::string& zipPath, const std::string& listedMd5);
  // MD5 texts compare in any letter case.
  static bool SameMd5(const std::string& a, const std::string& b);
};

}  // namespace sprout
