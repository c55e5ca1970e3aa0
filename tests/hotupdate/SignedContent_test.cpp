// What the publisher signs and what the client then trusts.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "core/BuildSettings.h"
#include "hotupdate/ContentSignature.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/SignedList.h"
#include "hotupdate/UnpackedZipCheck.h"
#include "hotupdate/publish/Publisher.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ReadText;
using testing::TempFolder;
using testing::WriteText;

const char *const kSignedLists[] = {
    "server/android/1.0.0/server-version.bytes",
    "server/android/1.0.0/ZipHotFix/zipbundle-list.bytes",
    "server/android/1.0.0/ZipBundle/zipbundle-version.bytes",
    "app/StreamingAssets/server-version.bytes",
    "app/StreamingAssets/lua-version.bytes",
};

// Build settings of one test, put back afterwards.
class SettingsScope {
public:
  explicit SettingsScope(const std::string &publicKeys) {
    BuildSettings settings;
    settings.content_public_key = publicKeys;
    BuildSettings::Use(settings);
  }
  ~SettingsScope() { BuildSettings::Use(BuildSettings{}); }
};

class SignedContentTest : public ::testing::Test {
protected:
  void SetUp() override {
    JsonResTool::jsonData.reset();
    WriteText(dir / "content/Lua/main.lua", "print('main')\n");
    WriteText(dir / "content/Config/game_text.txt", "[]");
    WriteText(dir / "content/ab/extra/boss", std::string(64, 'b'));
    fs::create_directories(dir / "app");
  }

  PublishOptions Options(const std::string &signingKey) const {
    PublishOptions o;
    o.contentFolder = dir / "content";
    o.version = "1.0.0";
    o.outputFolder = dir / "server";
    o.appFolder = dir / "app";
    o.hotfix = true;
    o.bundles = {{"extra", "ab/extra", 1}};
    o.signingKeyPem = signingKey;
    return o;
  }

  TempFolder dir;
  const ContentSignature::KeyPair key = ContentSignature::GenerateKeyPair();
};

TEST_F(SignedContentTest, EveryListIsSignedOverItsExactBytes) {
  const PublishSummary summary = Publisher::Run(Options(key.privateKeyPem));
  EXPECT_EQ(summary.signatures, std::size(kSignedLists));
  std::string error;
  const auto keys = *ParseContentPublicKeys(key.publicKey, error);
  for (const char *list : kSignedLists) {
    SCOPED_TRACE(list);
    ASSERT_TRUE(fs::exists(dir / (std::string(list) + ".sig")));
    EXPECT_TRUE(ContentSignature::Verify(
        ReadBytes(dir / list), ReadText(dir / (std::string(list) + ".sig")),
        keys));
  }
  // An independent implementation agrees: OpenSSL's own tool verifies the
  // server list's signature.
  WriteText(dir / "key.pem", key.privateKeyPem);
  const std::string list = dir / kSignedLists[0];
  const int verified = testing::Shell(
      "openssl pkey -in " + testing::Quoted(dir / "key.pem") +
      " -pubout -out " + testing::Quoted(dir / "pub.pem") + " && base64 -d " +
      testing::Quoted(list + ".sig") + " > " +
      testing::Quoted(dir / "sig.bin") +
      " && openssl pkeyutl -verify -pubin -inkey " +
      testing::Quoted(dir / "pub.pem") + " -rawin -in " +
      testing::Quoted(list) + " -sigfile " + testing::Quoted(dir / "sig.bin"));
  EXPECT_EQ(verified, 0);
}

TEST_F(SignedContentTest, ZipListsCarryTheMd5OfEachZipSignedOrNot) {
  for (const bool signedRun : {true, false}) {
    SCOPED_TRACE(signedRun ? "signed" : "unsigned");
    fs::remove_all(dir.path() / "server");
    Publisher::Run(Options(signedRun ? key.privateKeyPem : ""));
    const fs::path version = dir.path() / "server/android/1.0.0";
    const auto hotfixes = JsonResTool::LoadHotfixList(
        ReadBytes(version / "ZipHotFix/zipbundle-list.bytes"));
    ASSERT_EQ(hotfixes.size(), 1u);
    EXPECT_EQ(hotfixes[0].md5, JsonResTool::FileMD5Coding(
                                   (version / hotfixes[0].fullName).string()));
    const auto bundles = JsonResTool::LoadZipBundleList(
        ReadBytes(version / "ZipBundle/zipbundle-version.bytes"));
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(bundles[0].md5,
              JsonResTool::FileMD5Coding(
                  (version / (bundles[0].fullName + ".zip")).string()));
    EXPECT_EQ(bundles[0].md5.size(), 32u);
    EXPECT_EQ(fs::exists(version / "server-version.bytes.sig"), signedRun);
  }
}

TEST_F(SignedContentTest, ABadSigningKeyStopsThePublishWithoutQuotingIt) {
  WriteText(dir / "not-a-key.pem", "secret-text-of-the-publisher");
  try {
    Publisher::ReadSigningKey(dir / "not-a-key.pem");
    FAIL() << "a file without a key was taken as one";
  } catch (const PublishError &e) {
    EXPECT_EQ(std::string(e.what()).find("secret-text"), std::string::npos)
        << e.what();
  }
  WriteText(dir / "key.pem", key.privateKeyPem);
  EXPECT_EQ(Publisher::ReadSigningKey(dir / "key.pem"), key.privateKeyPem);
}

TEST_F(SignedContentTest, ListsCountAsFetchedOnlyWithAVerifyingSignature) {
  const auto old = ContentSignature::GenerateKeyPair();
  const std::string list = "the bytes of a list";
  const std::span<const uint8_t> bytes(
      reinterpret_cast<const uint8_t *>(list.data()), list.size());
  const std::string signature =
      ContentSignature::Sign(key.privateKeyPem, bytes);
  struct Case {
    const char *what;
    std::string keys;
    std::optional<std::string> signature;
    bool trusted;
  } cases[] = {
      {"no key set: taken as it comes", "", std::nullopt, true},
      {"no key set, a wrong signature beside it", "", "AAAA", true},
      {"signed with the key", key.publicKey, signature, true},
      {"signed with the new key during a rotation",
       old.publicKey + "," + key.publicKey, signature, true},
      {"signature missing", key.publicKey, std::nullopt, false},
      {"signed with a key the app does not hold", old.publicKey, signature,
       false},
  };
  for (const auto &c : cases) {
    SettingsScope settings(c.keys);
    EXPECT_EQ(SignedList::Required(), !c.keys.empty()) << c.what;
    EXPECT_EQ(SignedList::Trusted("list", bytes, c.signature), c.trusted)
        << c.what;
  }
}

TEST_F(SignedContentTest, ZipsMustMatchTheirListedMd5) {
  WriteText(dir / "a.zip", "zip bytes");
  const std::string md5 = JsonResTool::FileMD5Coding(dir / "a.zip");
  std::string lower = md5;
  for (char &c : lower)
    c = char(std::tolower(uint8_t(c)));
  struct Case {
    const char *what;
    bool signedLists;
    std::string listed;
    bool matches;
  } cases[] = {
      {"the listed md5", true, md5, true},
      {"the listed md5 in lower case", true, lower, true},
      {"another zip's md5", true, std::string(32, 'A'), false},
      {"another zip's md5, unsigned lists", false, std::string(32, 'A'), false},
      {"no md5 in a signed list", true, "", false},
      {"no md5 in an unsigned list (an older publisher)", false, "", true},
  };
  for (const auto &c : cases) {
    SettingsScope settings(c.signedLists ? key.publicKey : "");
    EXPECT_EQ(SignedList::ZipMatches(dir / "a.zip", c.listed), c.matches)
        << c.what;
  }
}

TEST_F(SignedContentTest,
       UnpackedFilesThatDifferFromTheirZipsListAreNotRecorded) {
  WriteText(dir / "data/Lua/main.bytes", "as listed");
  WriteText(dir / "data/Config/game_text.txt", "changed after listing");
  FileInfoDictionary records;
  records["Lua/main"] = {
      "Lua/main", "main.bytes",
      JsonResTool::FileMD5Coding(dir / "data/Lua/main.bytes")};
  records["Config/game_text"] = {"Config/game_text", "game_text.txt",
                                 std::string(32, '0')};
  records["Config/missing"] = {"Config/missing", "missing.txt",
                               std::string(32, '1')};
  UnpackedZipCheck::KeepMatching(records, dir.dir() + "data/");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records.count("Lua/main"));
}

} // namespace
} // namespace sprout
