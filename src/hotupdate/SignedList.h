#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "engine/Routine.h"
#include "hotupdate/LoadFileInfo.h"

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
  using BytesDone = std::function<void(const std::optional<Bytes>& bytes)>;
  using SignatureDone = std::function<void(const std::optional<Bytes>& signature)>;

  static bool Required();

  // The completion of a fetch of the list at url, passed on to done once the list is trusted:
  // without a key at once; with one after the signature is fetched on host and checked, and as
  // none when it is missing or does not verify.
  static BytesDone Verified(engine::Component* host, std::string url, BytesDone done);
  // Fetches listUrl + ".sig"; none when it cannot be fetched.
  static engine::Routine FetchSignature(std::string listUrl, SignatureDone done);
  // The check itself; a refusal is logged naming the list.
  static bool Trusted(const std::string& listUrl, std::span<const uint8_t> list, const std::optional<Bytes>& signature);

  // A fetched zip against the MD5 its list gives (any letter case). An entry without one passes
  // only while lists are not signed.
  static bool ZipMatches(const std::string& zipPath, const std::string& listedMd5);
  // Drops (and logs) the records of an unpacked zip's own list whose file under root does not
  // hold the listed bytes, so the local list never claims them.
  static void KeepUnpackedMatches(FileInfoDictionary& records, const std::string& root);
};

}  // namespace sprout
