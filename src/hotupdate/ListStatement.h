#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hotupdate/ContentSignature.h"

namespace sprout {

// Which list a signature vouches for: a list signed for one place is refused in
// another.
enum class ListRole {
  ServerList,         // <version>/server-version.bytes
  HotfixList,         // <version>/ZipHotFix/zipbundle-list.bytes
  ZipBundleList,      // <version>/ZipBundle/zipbundle-version.bytes
  PackagedList,       // StreamingAssets/server-version.bytes
  PackagedScriptList, // StreamingAssets/lua-version.bytes
  VersionZip,         // <version>.zip, the whole-version zip a script asks for
  DeltaList,          // <version>/delta-list.bytes
};

std::string_view ListRoleName(ListRole role);
std::optional<ListRole> ListRoleNamed(std::string_view name);

// What a publish says about one list it wrote. The ".sig" beside the list holds
// this text and, on its last line, the Ed25519 signature over the text; the
// list's own bytes stay as they are.
struct ListStatement {
  static constexpr std::string_view kHeader = "sprout-list-statement 1";
  // Longer versions would push a signature file past what a client fetches.
  static constexpr size_t kMaxVersionLength = 128;

  ListRole role = ListRole::ServerList;
  std::string version;
  uint64_t sequence = 0; // of the publish; a later publish has a higher one
  std::optional<int64_t> expires; // seconds since 1970
  std::string sha256; // of the list's bytes, 64 lower-case hex digits

  std::string Text() const;
  bool operator==(const ListStatement &) const = default;

  // The signature file's text. Throws ContentSignatureError for a bad key or a
  // version too long.
  std::string Signed(const std::string &privateKeyPem) const;

  enum class Refusal { None, OldFormat, Malformed, NotVerified };
  // The statement of a signature file whose signature verifies under one of
  // keys (its index in keyIndex when given); otherwise none, with why set. A
  // bare signature (the form before statements) is OldFormat.
  static std::optional<ListStatement>
  Read(std::string_view signatureFile,
       std::span<const ContentSignature::PublicKey> keys, Refusal &why,
       size_t *keyIndex = nullptr);
};

} // namespace sprout
