// What the publisher signs and what the client then trusts.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "core/BuildSettings.h"
#include "core/ResourcesUtil.h"
#include "engine/Digest.h"
#include "hotupdate/ContentSignature.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ListStatement.h"
#include "hotupdate/PublishSequence.h"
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

// Publishes small content trees into a temporary folder, reads back the lists, signatures and zips
// that come out, and then gives good and altered data to the client's own checks. The fixture
// writes the source files and makes a key pair, Options turns them into a publish request, and the
// tests compare the result with digests taken afresh from the files on disk. Build settings, the
// publish sequence and the server version are static state, so tests that set them reset them.
// This table pairs each list a full publish signs with the role its statement must carry.
const std::pair<const char*, ListRole> kSignedLists[] = {
    {"server/android/1.0.0/server-version.bytes", ListRole::ServerList},
    {"server/android/1.0.0/ZipHotFix/zipbundle-list.bytes", ListRole::HotfixList},
    {"server/android/1.0.0/ZipBundle/zipbundle-version.bytes", ListRole::ZipBundleList},
    {"app/StreamingAssets/server-version.bytes", ListRole::PackagedList},
    {"app/StreamingAssets/lua-version.bytes", ListRole::PackagedScriptList},
};

// The span borrows the characters of text and copies nothing, so the string must outlive every use
// of the span.
std::span<const uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Build settings of one test, put back afterwards.
class SettingsScope {
 public:
  // Replaces the whole settings object, so the other fields return to their defaults. Several keys
  // are joined with commas, and an empty string means that no key is held.
  explicit SettingsScope(const std::string& publicKeys) {
    BuildSettings settings;
    settings.content_public_key = publicKeys;
    BuildSettings::Use(settings);
  }
  // Goes back to default settings rather than to those in force before, so one scope must end
  // before the next begins.
  ~SettingsScope() { BuildSettings::Use(BuildSettings{}); }
};

class SignedContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // jsonData is static and would otherwise carry over what an earlier test in the same process
    // left there.
    JsonResTool::jsonData.reset();
    WriteText(dir / "content/Lua/main.lua", "print('main')\n");
    WriteText(dir / "content/Config/game_text.txt", "[]");
    // Lies in the folder that Options names as the bundle "extra", so a publish has something to
    // put in a bundle zip.
    WriteText(dir / "content/ab/extra/boss", std::string(64, 'b'));
    fs::create_directories(dir / "app");
  }

  // Asks for a hot-fix and a bundle as well as an app folder, because all five lists in the table
  // come out only then. An empty signingKey gives an unsigned publish: no .sig files, and no
  // SHA-256 in the lists.
  PublishOptions Options(const std::string& signingKey) const {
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
  // GoogleTest builds a new fixture object for each test, so each test has its own pair and a
  // signature from one never verifies in another.
  const ContentSignature::KeyPair key = ContentSignature::GenerateKeyPair();
};

TEST_F(SignedContentTest, EveryListIsSignedWithAStatementOfItsPlace) {
  PublishOptions options = Options(key.privateKeyPem);
  options.sequence = 41;
  options.expires = 1900000000;
  const PublishSummary summary = Publisher::Run(options);
  // Five lists, five signatures. This also fails when a publish starts signing a list that the
  // table does not name.
  EXPECT_EQ(summary.signatures, std::size(kSignedLists));
  EXPECT_EQ(summary.sequence, 41u);
  std::string error;
  const auto keys = *ParseContentPublicKeys(key.publicKey, error);
  for (const auto& [list, role] : kSignedLists) {
    SCOPED_TRACE(list);
    ListStatement::Refusal why{};
    // Reading takes the public keys too, so a value here means that the statement was accepted
    // under this test's key, not just parsed.
    const auto statement = ListStatement::Read(ReadText(dir / (std::string(list) + ".sig")), keys, why);
    ASSERT_TRUE(statement.has_value());
    EXPECT_EQ(statement->role, role);
    EXPECT_EQ(statement->version, "1.0.0");
    EXPECT_EQ(statement->sequence, 41u);
    // The digest is taken from the finished file, so a list rewritten after its statement was
    // signed would fail here.
    EXPECT_EQ(statement->sha256, engine::DigestHex(engine::DigestKind::Sha256, ReadBytes(dir / list)));
    // The app package's content does not go stale.
    const bool packaged = role == ListRole::PackagedList || role == ListRole::PackagedScriptList;
    EXPECT_EQ(statement->expires, packaged ? std::nullopt : std::optional<int64_t>(1900000000));
  }
  // An independent implementation agrees: OpenSSL's own tool verifies the
  // server list's statement (all lines but the last) against the signature on
  // the last line.
  WriteText(dir / "key.pem", key.privateKeyPem);
  const std::string sig = dir / (std::string(kSignedLists[0].first) + ".sig");
  // The public key is derived from the private one, so key.publicKey plays no part in this check.
  // head keeps the newline that ends the last statement line, which is therefore part of the
  // signed bytes. cut takes the Base64 text after the first space of the signature line, and
  // -rawin hands OpenSSL the message itself instead of a digest.
  const int verified = testing::Shell(
      "openssl pkey -in " + testing::Quoted(dir / "key.pem") + " -pubout -out " + testing::Quoted(dir / "pub.pem") +
      " && head -n -1 " + testing::Quoted(sig) + " > " + testing::Quoted(dir / "statement") + " && tail -n 1 " +
      testing::Quoted(sig) + " | cut -d' ' -f2 | base64 -d > " + testing::Quoted(dir / "sig.bin") +
      " && openssl pkeyutl -verify -pubin -inkey " + testing::Quoted(dir / "pub.pem") + " -rawin -in " +
      testing::Quoted(dir / "statement") + " -sigfile " + testing::Quoted(dir / "sig.bin"));
  EXPECT_EQ(verified, 0);
}

TEST_F(SignedContentTest, SignedListsGiveTheSha256OfEachFileAndZip) {
  for (const bool signedRun : {true, false}) {
    SCOPED_TRACE(signedRun ? "signed" : "unsigned");
    // Without this, the unsigned run could read files left by the signed one.
    fs::remove_all(dir.path() / "server");
    Publisher::Run(Options(signedRun ? key.privateKeyPem : ""));
    const fs::path version = dir.path() / "server/android/1.0.0";
    FileInfoDictionary records;
    JsonResTool::LoadPathFile(FileSourceType::Server, ReadBytes(version / "server-version.bytes"), records);
    ASSERT_FALSE(records.empty());
    for (const auto& [name, record] : records) {
      // The record's name has no extension, so it is borrowed from fullName: the name Lua/main
      // with a fullName ending in .bytes gives Lua/main.bytes.
      const fs::path file = version / (name + fs::path(record.fullName).extension().string());
      EXPECT_EQ(record.sha256,
                signedRun ? engine::DigestHex(engine::DigestKind::Sha256, ReadBytes(file)) : std::string())
          << name;
    }
    const auto hotfixes = JsonResTool::LoadHotfixList(ReadBytes(version / "ZipHotFix/zipbundle-list.bytes"));
    ASSERT_EQ(hotfixes.size(), 1u);
    EXPECT_EQ(hotfixes[0].sha256,
              signedRun ? engine::DigestHex(engine::DigestKind::Sha256, ReadBytes(version / hotfixes[0].fullName))
                        : std::string());
    const auto bundles = JsonResTool::LoadZipBundleList(ReadBytes(version / "ZipBundle/zipbundle-version.bytes"));
    ASSERT_EQ(bundles.size(), 1u);
    // A bundle's fullName lacks the .zip ending, while a hot-fix's fullName above is already the
    // complete path below the version folder.
    EXPECT_EQ(bundles[0].sha256, signedRun ? engine::DigestHex(engine::DigestKind::Sha256,
                                                               ReadBytes(version / (bundles[0].fullName + ".zip")))
                                           : std::string());
  }
}

// The first publish takes 4000000000. The second sets no number and must get its base's plus one,
// 4000000001, even though the clock is far behind that.
TEST_F(SignedContentTest, APublishNumbersItselfAboveItsBase) {
  PublishOptions first = Options(key.privateKeyPem);
  first.sequence = 4000000000;  // later than the clock
  Publisher::Run(first);
  PublishOptions next = Options(key.privateKeyPem);
  next.version = "1.0.1";
  next.baseVersion = "1.0.0";
  next.appFolder.clear();
  // Two publishes within one second still differ.
  EXPECT_EQ(Publisher::Run(next).sequence, 4000000001u);
  next.version = "1.0.2";
  next.baseVersion = "1.0.1";
  // Equal to the number that the base 1.0.1 has just received. A number has to be strictly above
  // its base's, so this publish is refused.
  next.sequence = 4000000001;
  EXPECT_THROW(Publisher::Run(next), PublishError);
  // A refused publish must leave no version folder behind that a server could hand out.
  EXPECT_FALSE(fs::exists(dir.path() / "server/android/1.0.2"));
}

TEST_F(SignedContentTest, ZipListsCarryTheMd5OfEachZipSignedOrNot) {
  for (const bool signedRun : {true, false}) {
    SCOPED_TRACE(signedRun ? "signed" : "unsigned");
    fs::remove_all(dir.path() / "server");
    Publisher::Run(Options(signedRun ? key.privateKeyPem : ""));
    const fs::path version = dir.path() / "server/android/1.0.0";
    const auto hotfixes = JsonResTool::LoadHotfixList(ReadBytes(version / "ZipHotFix/zipbundle-list.bytes"));
    ASSERT_EQ(hotfixes.size(), 1u);
    EXPECT_EQ(hotfixes[0].md5, JsonResTool::FileMD5Coding((version / hotfixes[0].fullName).string()));
    const auto bundles = JsonResTool::LoadZipBundleList(ReadBytes(version / "ZipBundle/zipbundle-version.bytes"));
    ASSERT_EQ(bundles.size(), 1u);
    EXPECT_EQ(bundles[0].md5, JsonResTool::FileMD5Coding((version / (bundles[0].fullName + ".zip")).string()));
    // The comparison above would also hold if both sides were empty, so the length of 32 hex
    // digits is checked as well.
    EXPECT_EQ(bundles[0].md5.size(), 32u);
    // Shows that the two runs really differ in signing, and so that the MD5 does not depend on it.
    EXPECT_EQ(fs::exists(version / "server-version.bytes.sig"), signedRun);
  }
}

TEST_F(SignedContentTest, ABadSigningKeyStopsThePublishWithoutQuotingIt) {
  WriteText(dir / "not-a-key.pem", "secret-text-of-the-publisher");
  try {
    Publisher::ReadSigningKey(dir / "not-a-key.pem");
    // FAIL returns from the test at once, so the check of the real key below runs only after the
    // bad file has been refused.
    FAIL() << "a file without a key was taken as one";
  } catch (const PublishError& e) {
    EXPECT_EQ(std::string(e.what()).find("secret-text"), std::string::npos) << e.what();
  }
  WriteText(dir / "key.pem", key.privateKeyPem);
  // The key comes back as the exact text of the file, ready for signingKeyPem.
  EXPECT_EQ(Publisher::ReadSigningKey(dir / "key.pem"), key.privateKeyPem);
}

TEST_F(SignedContentTest, ListsCountAsFetchedOnlyWithAVerifyingSignature) {
  const auto old = ContentSignature::GenerateKeyPair();
  const std::string list = "the bytes of a list";
  const std::span<const uint8_t> bytes = AsBytes(list);
  // The role is not set, so the accepted cases rely on a new statement's role being ServerList,
  // the one asked for below.
  ListStatement statement;
  statement.version = "1.0.0";
  statement.sequence = 1;
  statement.sha256 = engine::DigestHex(engine::DigestKind::Sha256, bytes);
  const std::string signature = statement.Signed(key.privateKeyPem);
  // A statement counts only for the content version the client is asking for, so this has to equal
  // statement.version.
  ResourcesUtil::SERVER_RES_VERSION = "1.0.0";
  struct Case {
    const char* what;
    std::string keys;
    std::optional<std::string> signature;
    bool trusted;
  } cases[] = {
      {"no key set: taken as it comes", "", std::nullopt, true},
      {"no key set, a wrong signature beside it", "", "AAAA", true},
      {"signed with the key", key.publicKey, signature, true},
      {"signed with the new key during a rotation", old.publicKey + "," + key.publicKey, signature, true},
      {"signature missing", key.publicKey, std::nullopt, false},
      {"signed with a key the app does not hold", old.publicKey, signature, false},
  };
  for (const auto& c : cases) {
    SettingsScope settings(c.keys);
    // Forgets what the case before had accepted, so the cases do not depend on their order.
    PublishSequence::Reset();
    EXPECT_EQ(SignedList::Required(), !c.keys.empty()) << c.what;
    EXPECT_EQ(SignedList::Trusted("list", ListRole::ServerList, bytes, c.signature), c.trusted) << c.what;
  }
  PublishSequence::Reset();
  ResourcesUtil::SERVER_RES_VERSION.clear();
}

TEST_F(SignedContentTest, ZipsMustMatchTheirListedMd5) {
  WriteText(dir / "a.zip", "zip bytes");
  const std::string md5 = JsonResTool::FileMD5Coding(dir / "a.zip");
  std::string lower = md5;
  // The cast to uint8_t matters because tolower is undefined for negative char values.
  for (char& c : lower) c = char(std::tolower(uint8_t(c)));
  struct Case {
    const char* what;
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
  for (const auto& c : cases) {
    // Holding a key is what separates the last two cases: an empty MD5 is refused with a key and
    // let through without one. A wrong MD5 is refused either way.
    SettingsScope settings(c.signedLists ? key.publicKey : "");
    EXPECT_EQ(SignedList::ZipMatches(dir / "a.zip", c.listed), c.matches) << c.what;
  }
  // A zip crafted to share the listed MD5 still has another SHA-256.
  SettingsScope settings(key.publicKey);
  const std::string sha256 = engine::DigestHex(engine::DigestKind::Sha256, ReadBytes(dir / "a.zip"));
  EXPECT_TRUE(SignedList::ZipMatches(dir / "a.zip", md5, sha256));
  EXPECT_FALSE(SignedList::ZipMatches(dir / "a.zip", md5, std::string(64, 'a')));
}

// Of the four records only Lua/main survives. Config/game_text has a different MD5, Config/missing
// has no file, and Lua/crafted has the right MD5 but the wrong SHA-256.
TEST_F(SignedContentTest, UnpackedFilesThatDifferFromTheirZipsListAreNotRecorded) {
  WriteText(dir / "data/Lua/main.bytes", "as listed");
  WriteText(dir / "data/Config/game_text.txt", "changed after listing");
  FileInfoDictionary records;
  records["Lua/main"] = {"Lua/main", "main.bytes", JsonResTool::FileMD5Coding(dir / "data/Lua/main.bytes")};
  records["Config/game_text"] = {"Config/game_text", "game_text.txt", std::string(32, '0')};
  records["Config/missing"] = {"Config/missing", "missing.txt", std::string(32, '1')};
  // Listed with the right MD5 but another SHA-256, as a crafted file would be.
  WriteText(dir / "data/Lua/crafted.bytes", "crafted");
  records["Lua/crafted"] = {"Lua/crafted", "crafted.bytes", JsonResTool::FileMD5Coding(dir / "data/Lua/crafted.bytes")};
  records["Lua/crafted"].sha256 = std::string(64, 'a');
  records["Lua/main"].sha256 = engine::DigestHex(engine::DigestKind::Sha256, ReadBytes(dir / "data/Lua/main.bytes"));
  // Removes the failing records from the dictionary in place. The folder is given with its
  // trailing slash because relative paths are appended to it as text.
  UnpackedZipCheck::KeepMatching(records, dir.dir() + "data/");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records.count("Lua/main"));
}

}  // namespace
}  // namespace sprout
