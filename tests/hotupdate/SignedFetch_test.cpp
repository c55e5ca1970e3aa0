// What the client takes from a signed publish over HTTP: the whole-version zip a script asks for,
// and signed lists handed on in the buffer they arrived in.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/serve/ContentServer.h"
#include "app/serve/HttpServer.h"
#include "core/BuildSettings.h"
#include "core/ResourcesUtil.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/RunFramesUntil.h"
#include "hotupdate/ContentSignature.h"
#include "hotupdate/FileDigest.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ListStatement.h"
#include "hotupdate/PublishSequence.h"
#include "hotupdate/ResUpdate.h"
#include "hotupdate/SignedList.h"
#include "hotupdate/ZipHelper.h"
#include "hotupdate/publish/Publisher.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::ReadText;
using testing::WriteText;

// Runs the client's download code against a real HTTP server on loopback that serves what
// Publisher has just written. SetUp starts the server, points ResourcesUtil at version 1.0.1 and
// installs the public key; a test then publishes, fetches while the engine loop runs frames, and
// compares the result with the files on disk. Refusals are recognised by the error lines a log
// listener collects. The loop, log, settings and publish sequence are shared by the whole process,
// so they are reset around each test. Host is an empty component that gives the client's routines
// something to run on.
class Host : public engine::Component {};

// Publishes into a content server on loopback; the app holds the publisher's public key.
class SignedFetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Loop::Instance().Reset();
    engine::Loop::Instance().SetUncapped(true);
    // Refusals log errors on purpose in these tests. They are kept off stderr and collected in
    // errors instead, where Logged can search them.
    engine::Log::Instance().SetStderr(false);
    errorListener =
        engine::Log::Instance().AddListener([this](const std::string& m, const std::string&, engine::LogLevel l) {
          if (l == engine::LogLevel::Error) errors.push_back(m);
        });
    // Must exist before the HTTP server starts, because the request handler uses it without
    // checking for null.
    contentServer = std::make_unique<serve::ContentServer>(served.path().string());
    http =
        std::make_unique<serve::HttpServer>([this](const serve::HttpRequest& r) { return contentServer->Handle(r); });
    // Port 0 lets the system choose a free port, and Start returns the one chosen, so the URL can
    // only be built after this.
    const int port = http->Start("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    ResourcesUtil::LOCAL_RES_PATH = data.dir();
    // The trailing slash is needed because file names are appended directly, as in
    // .../android/1.0.1/ followed by 1.0.1.zip.
    ResourcesUtil::SERVER_RES_URL = "http://127.0.0.1:" + std::to_string(port) + "/android/1.0.1/";
    ResourcesUtil::SERVER_RES_VERSION = "1.0.1";
    host = engine::Node::Create("root")->AddComponent<Host>();
    BuildSettings settings;
    settings.content_public_key = key.publicKey;
    BuildSettings::Use(settings);
    PublishSequence::Reset();
    JsonResTool::jsonData.reset();
  }
  void TearDown() override {
    engine::Loop::Instance().Reset();
    // The handler reaches contentServer through this fixture, so serving has to end before the
    // fixture goes.
    http->Stop();
    // The listener captured this fixture; left in place, it would write to a destroyed errors
    // vector at the next logged error.
    engine::Log::Instance().RemoveListener(errorListener);
    engine::Log::Instance().SetStderr(true);
    BuildSettings::Use(BuildSettings{});
    PublishSequence::Reset();
    ResourcesUtil::SERVER_RES_VERSION.clear();
    JsonResTool::jsonData.reset();
  }

  // Without a base this is a first version; with one, the hot-fix zip holds only what changed
  // since it. The base must already be in the served folder. versionZip adds the zip of the whole
  // version, with its own signature beside it.
  void Publish(const std::string& version, std::optional<std::string> base) {
    PublishOptions options;
    options.contentFolder = source.path().string();
    options.version = version;
    options.outputFolder = served.path().string();
    options.baseVersion = std::move(base);
    options.hotfix = true;
    options.versionZip = true;
    options.bundles = {{"extra", "ab/extra", 0}};
    options.signingKeyPem = key.privateKeyPem;
    Publisher::Run(options);
  }

  // 1.0.0, then 1.0.1 with one script changed.
  void PublishTwoVersions() {
    WriteText(source.path() / "Lua/main.lua", "print('main')\n");
    WriteText(source.path() / "Lua/net/socket.lua", "return {}\n");
    WriteText(source.path() / "Config/game_text.txt", "[]");
    WriteText(source.path() / "ab/extra/boss", std::string(64, 'b'));
    Publish("1.0.0", std::nullopt);
    // The only difference between the versions, so the 1.0.1 hot-fix zip lists one file where the
    // whole-version zip lists three.
    WriteText(source.path() / "Lua/main.lua", "print('main, fixed')\n");
    Publish("1.0.1", "1.0.0");
  }

  // What OnDownloadHotfix hands the script for a version: none when refused.
  std::optional<std::string> FetchVersionZip(const std::string& version) {
    // The outer optional says whether the callback has run, the inner one whether it brought
    // bytes. A refusal therefore ends the wait too, instead of looking like an answer still to
    // come.
    std::optional<std::optional<std::string>> got;
    ResUpdate::Single().OnDownloadHotfix(host, version, nullptr,
                                         [&](const std::optional<std::string>& bytes) { got = bytes; });
    EXPECT_TRUE(engine::testing::RunFramesUntil([&] { return got.has_value(); }));
    // A callback that never ran also gives none here, but the expectation above has then already
    // failed the test.
    return got.value_or(std::nullopt);
  }

  FileInfoDictionary ListAt(const fs::path& file) {
    FileInfoDictionary records;
    JsonResTool::LoadPathFile(FileSourceType::Server, ReadBytes(file), records);
    return records;
  }

  bool Logged(const std::string& text) const {
    for (const auto& line : errors)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  testing::TempFolder source, served, data;
  // Initialised from served, so it must stay declared after it.
  const fs::path version = served.path() / "android/1.0.1";
  const ContentSignature::KeyPair key = ContentSignature::GenerateKeyPair();
  std::unique_ptr<serve::ContentServer> contentServer;
  // Declared after contentServer and so destroyed before it, which keeps the handler's target
  // alive for as long as the server object.
  std::unique_ptr<serve::HttpServer> http;
  engine::Component* host = nullptr;
  std::vector<std::string> errors;
  int errorListener = 0;
};

TEST_F(SignedFetchTest, AScriptGetsTheWholeVersionZipOfASignedPublish) {
  PublishTwoVersions();
  const auto bytes = FetchVersionZip("1.0.1");
  ASSERT_TRUE(bytes.has_value()) << (errors.empty() ? "" : errors.back());
  EXPECT_EQ(*bytes, ReadText(version / "1.0.1.zip"));

  // Unpacked as a hot-fix zip is, it brings every file of the version and records each in the
  // local list, where the hot-fix zip of a later version holds only what changed.
  WriteText(data.path() / "1.0.1.zip", *bytes);
  // Starts the local list out empty, so each record found in it later must have come from the zip.
  testing::WriteBytes(
      data.path() / ResourcesUtil::ServerXmlFileName,
      JsonResTool::EncodeDocument({{"length", 0}, {JsonResTool::XmlNodeName, JsonResTool::Json::array()}}));
  bool unpacked = false;
  // Unpacking is a routine that advances with the engine's frames, so nothing may be read before
  // the callback sets unpacked.
  host->StartRoutine(ResUpdate::UnZipResource(data / "1.0.1.zip", data.dir(), data / ResourcesUtil::hotfixServerVersion,
                                              [&] { unpacked = true; }));
  ASSERT_TRUE(engine::testing::RunFramesUntil([&] { return unpacked; }));
  const FileInfoDictionary whole = ListAt(version / ResourcesUtil::ServerXmlFileName);
  const FileInfoDictionary local = ListAt(data.path() / ResourcesUtil::ServerXmlFileName);
  EXPECT_EQ(whole.size(), 3u);  // the two scripts and the text; the bundle's file is in its own zip
  // Equal sizes, together with each published name being found below, prove that the local list
  // has no extra records either.
  ASSERT_EQ(local.size(), whole.size());
  for (const auto& [name, record] : whole) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(local.count(name));
    EXPECT_EQ(local.at(name).md5, record.md5);
    EXPECT_EQ(ReadBytes(data.path() / ResUpdate::RelativePath(record)),
              ReadBytes(version / ResUpdate::RelativePath(record)));
  }
  // The contrast: unpacked the same way, the hot-fix zip's own list names just the one changed
  // script.
  ZipHelper::UnZip((version / "ZipHotFix/1.0.1.zip").string(), data / "hotfix");
  EXPECT_EQ(ListAt(data.path() / "hotfix" / ResourcesUtil::hotfixServerVersion).size(), 1u);
}

TEST_F(SignedFetchTest, AWholeVersionZipThatIsNotThePublishedOneIsRefused) {
  PublishTwoVersions();
  const fs::path zip = version / "1.0.1.zip", sig = version / "1.0.1.zip.sig";
  // Both files are saved before any case touches them, since the cases overwrite or delete the
  // served ones.
  fs::copy_file(zip, data.path() / "published.zip");
  fs::copy_file(sig, data.path() / "published.zip.sig");
  std::string tampered = ReadText(zip);
  // Flips a single bit and keeps the length, so only the digest can give the change away.
  tampered[tampered.size() / 2] ^= 0x20;
  const fs::path older = served.path() / "android/1.0.0";
  const struct {
    const char* what;
    std::function<void()> serve;
    std::string line;
  } cases[] = {
      {"a byte changed", [&] { WriteText(zip, tampered); },
       "its bytes are not the ones its signed statement names (sha256)"},
      {"another version's zip",
       [&] {
         // The zip and its signature are swapped together, so the pair is genuine and matches
         // itself. Only the version named in the statement shows that it is the wrong one.
         fs::copy_file(older / "1.0.0.zip", zip, fs::copy_options::overwrite_existing);
         fs::copy_file(older / "1.0.0.zip.sig", sig, fs::copy_options::overwrite_existing);
       },
       "it is signed for content version 1.0.0, not 1.0.1"},
      {"the server list in its place",
       [&] {
         // Again a genuine pair, this time of the right version, so the role is all that is left
         // to refuse it by.
         fs::copy_file(version / "server-version.bytes", zip, fs::copy_options::overwrite_existing);
         fs::copy_file(version / "server-version.bytes.sig", sig, fs::copy_options::overwrite_existing);
       },
       "it is signed as the server-list, not the version-zip"},
      {"no signature", [&] { fs::remove(sig); }, "its signature .sig is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the published pair back before each case, including a signature that a case has
    // removed.
    fs::copy_file(data.path() / "published.zip", zip, fs::copy_options::overwrite_existing);
    fs::copy_file(data.path() / "published.zip.sig", sig, fs::copy_options::overwrite_existing);
    PublishSequence::Reset();
    // The untouched zip has to be accepted first; otherwise the refusal below could have a cause
    // other than the change made by the case.
    ASSERT_TRUE(FetchVersionZip("1.0.1").has_value());
    c.serve();
    // Drops earlier lines, so the refusal looked for below must come from this fetch.
    errors.clear();
    EXPECT_FALSE(FetchVersionZip("1.0.1").has_value());
    EXPECT_TRUE(Logged("refused " + ResourcesUtil::SERVER_RES_URL + "1.0.1.zip: " + c.line))
        << (errors.empty() ? "nothing logged" : errors.back());
  }
}

// A list may be tens of megabytes: waiting for its signature must not hold a second copy.
TEST_F(SignedFetchTest, ASignedListReachesItsReaderInTheBufferItArrivedIn) {
  // 4 << 20 is 4194304 bytes, far beyond what a string keeps inside itself, so a move passes on
  // the heap buffer and its address stays the same.
  const std::string list(4 << 20, 'l');
  ListStatement statement;
  statement.role = ListRole::ServerList;
  statement.version = "1.0.1";
  statement.sequence = 1;
  statement.sha256 = Sha256Hex(std::span(reinterpret_cast<const uint8_t*>(list.data()), list.size()));
  // Only the signature is put on the server. The list itself is handed over by the test as if its
  // download had just finished.
  WriteText(version / "server-version.bytes.sig", statement.Signed(key.privateKeyPem));
  const std::string url = ResourcesUtil::SERVER_RES_URL + "server-version.bytes";
  std::optional<std::string> got;
  // Verified wraps the callback in one that takes the downloaded bytes, waits for the signature at
  // url plus .sig, and passes the bytes on once they check out.
  auto verified = SignedList::Verified<std::string>(host, url, ListRole::ServerList,
                                                    [&](std::optional<std::string> bytes) { got = std::move(bytes); });
  std::optional<std::string> arrived(list);
  // Taken after the copy into arrived and before the move, so it is the address that must turn up
  // again. It is only compared, never read through.
  const char* buffer = arrived->data();
  verified(std::move(arrived));
  ASSERT_TRUE(engine::testing::RunFramesUntil([&] { return got.has_value(); }))
      << (errors.empty() ? "not handed on" : errors.back());
  EXPECT_EQ(*got, list);
  // The equal contents above would also pass for a copy; the address would not. The casts make a
  // failure print two addresses instead of megabytes of text.
  EXPECT_EQ(static_cast<const void*>(got->data()), static_cast<const void*>(buffer));
}

}  // namespace
}  // namespace sprout
