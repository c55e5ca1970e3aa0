// The file stage rebuilds a changed file from a patch against the bytes the device holds, and falls
// back to the whole file, with one log line, whenever anything about the patch is doubtful.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>

#include "StaticServer.h"
#include "TestSupport.h"
#include "core/BuildSettings.h"
#include "core/ResourcesUtil.h"
#include "engine/Component.h"
#include "engine/Digest.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Md5Hex.h"
#include "engine/Node.h"
#include "engine/RunFramesUntil.h"
#include "hotupdate/ContentSignature.h"
#include "hotupdate/DeltaList.h"
#include "hotupdate/DeltaPatch.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ListStatement.h"
#include "hotupdate/PublishSequence.h"
#include "hotupdate/ResUpdate.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;
using testing::Md5Hex;
using testing::Quoted;
using testing::ReadText;
using testing::WriteText;

class Host : public engine::Component {};

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = char(rng());
  return bytes;
}

std::string Changed(std::string bytes, uint32_t seed) {
  for (size_t at : {size_t(100), bytes.size() / 2, bytes.size() - 300})
    bytes.replace(at, 64, RandomBytes(64, seed + at));
  return bytes;
}

LoadFileInfo Record(const std::string& bytes, FileSourceType source) {
  LoadFileInfo r;
  r.name = "bundles/big";
  r.fullName = "big.bin";
  r.md5 = Md5Hex(bytes);
  r.size = float(double(bytes.size()) / 1024);
  r.source = source;
  return r;
}

// A version folder on nginx holding a changed bundle, its patch against the old bytes and a
// delta list; a data folder holding the old bytes; the update road from server list to file.
class DeltaUpdateTest : public ::testing::Test {
 protected:
  static constexpr const char* kRelative = "bundles/big.bin";

  void SetUp() override {
    engine::Loop::Instance().Reset();
    engine::Loop::Instance().SetUncapped(true);
    engine::Log::Instance().SetStderr(false);
    errorListener =
        engine::Log::Instance().AddListener([this](const std::string& m, const std::string&, engine::LogLevel l) {
          if (l == engine::LogLevel::Error) errors.push_back(m);
        });
    ResourcesUtil::LOCAL_RES_PATH = data.dir();
    ResourcesUtil::STREAMING_ASSETS_URL = packaged.dir();
    ResourcesUtil::SERVER_RES_URL = nginx.BaseUrl() + "v/";
    ResourcesUtil::SERVER_RES_VERSION = "1.0.2";
    host = engine::Node::Create("root")->AddComponent<Host>();
    BuildSettings::Use(BuildSettings{});
    PublishSequence::Reset();
    JsonResTool::jsonData.reset();
    WriteText(data.path() / kRelative, base);
    Serve(kRelative, target);
    record = {"bundles/big", Md5Hex(base), Md5Hex(target), base.size(), target.size(), 0, ""};
    UsePatch(DeltaPatch::make(base, target));
    WriteServerList();
  }
  void TearDown() override {
    engine::Loop::Instance().Reset();
    BuildSettings::Use(BuildSettings{});
    PublishSequence::Reset();
    engine::Log::Instance().RemoveListener(errorListener);
    engine::Log::Instance().SetStderr(true);
  }

  void Serve(const std::string& relative, const std::string& bytes) {
    fs::create_directories((served.path() / "v" / relative).parent_path());
    WriteText(served.path() / "v" / relative, bytes);
  }
  // Serves the patch and lists it with its true size and MD5.
  void UsePatch(const std::string& patch) {
    Serve(DeltaPatchPath(record.baseMd5, kRelative), patch);
    record.patchSize = patch.size();
    record.patchMd5 = Md5Hex(patch);
    WriteDeltaList();
  }
  void WriteDeltaList() {
    const auto list = EncodeDeltaList({record});
    Serve("delta-list.bytes", std::string(list.begin(), list.end()));
  }
  void WriteServerList() {
    const auto list = JsonResTool::EncodeDocument(
        {{"length", 1},
         {"node", JsonResTool::Json::array({JsonResTool::RecordObject(Record(target, FileSourceType::Server))})}});
    Serve("server-version.bytes", std::string(list.begin(), list.end()));
  }
  // Signs a served list with key, for the role it plays.
  void Sign(const std::string& relative, ListRole role, const ContentSignature::KeyPair& key) {
    const std::string list = ReadText(served.path() / "v" / relative);
    ListStatement statement;
    statement.role = role;
    statement.version = "1.0.2";
    statement.sequence = 5;
    statement.sha256 = engine::DigestHex(engine::DigestKind::Sha256, std::vector<uint8_t>(list.begin(), list.end()));
    Serve(relative + ".sig", statement.Signed(key.privateKeyPem));
  }

  // Signing on with the app trusting key; the delta list signed by deltaKey for deltaRole.
  void SignLists(const ContentSignature::KeyPair& key, ListRole deltaRole, const ContentSignature::KeyPair& deltaKey) {
    BuildSettings settings;
    settings.content_public_key = key.publicKey;
    BuildSettings::Use(settings);
    Sign("server-version.bytes", ListRole::ServerList, key);
    Sign("delta-list.bytes", deltaRole, deltaKey);
  }

  // The whole road: server list, delta list, the need list against the local record, each file.
  void Update(FileSourceType localSource = FileSourceType::Downloaded) {
    ResUpdate& update = ResUpdate::Single();
    update.m_ServerFilesDic.clear();
    update.m_FailDownloadList.clear();
    std::optional<bool> listed;
    update.CheckoutVersion(host, [&](bool ok) { listed = ok; });
    RunUntil([&] { return listed.has_value(); });
    ASSERT_TRUE(*listed);
    bool planned = false;
    const FileInfoDictionary local{{"bundles/big", Record(base, localSource)}};
    host->StartRoutine(
        update.CheckoutDownLoadFile(local, [&] { update.CheckoutDeltaList(host, local, [&] { planned = true; }); }));
    RunUntil([&] { return planned; });
    ASSERT_EQ(update.GetDownloadCount(), 1);
    plannedKibibytes = update.GetDownloadSize();
    update.nDownloadNum = 1;
    std::optional<bool> stored;
    update.OnDownLoadFiles(
        host, [&](uint64_t bytes) { mostBytesReported = std::max(mostBytesReported, bytes); },
        [&](bool ok, const LoadFileInfo&) { stored = ok; });
    RunUntil([&] { return stored.has_value(); });
    EXPECT_TRUE(*stored);
    EXPECT_TRUE(ReadText(data.path() / kRelative) == target) << "the stored file is not the new one";
    for (const auto& entry : fs::recursive_directory_iterator(data.path()))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
  void RunUntil(const std::function<bool()>& done) {
    ASSERT_TRUE(engine::testing::RunFramesUntil(done)) << "gave up after 20 s";
  }
  // Whether nginx sent these bytes whole (status 200) during the test.
  bool Fetched(const std::string& relative) const {
    const auto log = nginx.AccessLog();
    for (size_t i = logStart; i < log.size(); ++i)
      if (log[i].starts_with("/v/" + relative + " 200 ")) return true;
    return false;
  }
  std::string Lines() const {
    std::string all;
    for (const std::string& line : errors) all += line + "\n";
    return all.empty() ? "no line" : all;
  }
  int ErrorsWith(const std::string& text) const {
    int count = 0;
    for (const std::string& line : errors) count += line.find(text) != std::string::npos;
    return count;
  }

  const std::string base = RandomBytes(256 << 10, 1);
  const std::string target = Changed(base, 2);
  DeltaRecord record;
  testing::TempFolder data, packaged, served;
  testing::StaticServer nginx{served.dir()};
  Host* host = nullptr;
  std::vector<std::string> errors;
  size_t errorListener = 0;
  float plannedKibibytes = 0;
  uint64_t mostBytesReported = 0;
  size_t logStart = 0;  // access log lines of earlier cases
};

TEST_F(DeltaUpdateTest, APatchRebuildsTheFileAndOnlyItsBytesMove) {
  const auto key = ContentSignature::GenerateKeyPair();
  struct Case {
    const char* what;
    FileSourceType localSource;
    bool signedLists;
  } cases[] = {{"old bytes in the data folder", FileSourceType::Downloaded, false},
               {"signed lists", FileSourceType::Downloaded, true},
               {"old bytes in the package", FileSourceType::StreamingAssets, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildSettings::Use(BuildSettings{});
    PublishSequence::Reset();
    if (c.signedLists) SignLists(key, ListRole::DeltaList, key);
    if (c.localSource == FileSourceType::StreamingAssets) {
      fs::create_directories((packaged.path() / kRelative).parent_path());
      fs::rename(data.path() / kRelative, packaged.path() / kRelative);
    }
    mostBytesReported = 0;
    Update(c.localSource);
    EXPECT_TRUE(errors.empty()) << Lines();
    EXPECT_TRUE(Fetched(DeltaPatchPath(record.baseMd5, kRelative)));
    EXPECT_FALSE(Fetched(kRelative));
    EXPECT_FLOAT_EQ(plannedKibibytes, float(double(record.patchSize) / 1024));
    EXPECT_EQ(mostBytesReported, record.patchSize);
    if (c.localSource == FileSourceType::StreamingAssets) {
      EXPECT_TRUE(ReadText(packaged.path() / kRelative) == base) << "the packaged copy changed";
    }
    // Back to the old bytes in the data folder for the next case.
    WriteText(data.path() / kRelative, base);
    logStart = nginx.AccessLog().size();
  }
}

TEST_F(DeltaUpdateTest, APatchMadeByTheZstdToolApplies) {
  WriteText(served.path() / "old", base);
  WriteText(served.path() / "new", target);
  ASSERT_EQ(0, testing::Shell("zstd -q --patch-from=" + Quoted(served / "old") + " " + Quoted(served / "new") + " -o " +
                              Quoted(served / "tool.zst")));
  UsePatch(ReadText(served.path() / "tool.zst"));
  Update();
  EXPECT_TRUE(errors.empty()) << Lines();
  EXPECT_TRUE(Fetched(DeltaPatchPath(record.baseMd5, kRelative)));
  EXPECT_FALSE(Fetched(kRelative));
}

// Each doubt about a patch ends in the whole file and one line saying why.
TEST_F(DeltaUpdateTest, EveryDoubtfulPatchEndsInTheWholeFileWithOneLine) {
  const auto key = ContentSignature::GenerateKeyPair();
  const auto otherKey = ContentSignature::GenerateKeyPair();
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* line;  // nullptr: no line, the road is simply the whole file's
  } cases[] = {
      {"no delta list", [&] { fs::remove(served.path() / "v/delta-list.bytes"); }, nullptr},
      {"delta updates off",
       [&] {
         BuildSettings settings;
         settings.delta_updates = false;
         BuildSettings::Use(settings);
       },
       nullptr},
      {"a delta list signed with another key", [&] { SignLists(key, ListRole::DeltaList, otherKey); },
       "delta-list.bytes: its signature does not verify"},
      {"a delta list signed as another list", [&] { SignLists(key, ListRole::ServerList, key); },
       "delta-list.bytes: it is signed as the server-list"},
      {"an unreadable delta list", [&] { Serve("delta-list.bytes", "not a list"); }, "delta-list.bytes unreadable"},
      {"no patch on the server", [&] { fs::remove(served.path() / "v" / DeltaPatchPath(record.baseMd5, kRelative)); },
       "patch not used, fetching the whole file: the patch did not arrive: HTTP/1.1 404"},
      {"a patch other than the listed one",
       [&] {
         record.patchMd5 = Md5Hex("another patch");
         WriteDeltaList();
       },
       "patch not used, fetching the whole file: the patch did not arrive"},
      {"a patch longer than listed",
       [&] {
         record.patchSize -= 1;
         WriteDeltaList();
       },
       "patch not used, fetching the whole file: the patch did not arrive"},
      {"a window above the setting",
       [&] {
         BuildSettings settings;
         settings.max_delta_window_log = 10;
         BuildSettings::Use(settings);
       },
       "patch not used, fetching the whole file: patch does not decode"},
      {"an output longer than listed",
       [&] {
         record.targetSize -= 1;
         WriteDeltaList();
       },
       "patch not used, fetching the whole file: patch declares"},
      {"a bomb of no declared size",
       [&] {
         // A window the limit allows, so only the output count can stop it.
         ASSERT_EQ(0, testing::Shell("head -c 20000000 /dev/zero | zstd -q --zstd=wlog=18 -o " +
                                     Quoted(served / "bomb.zst")));
         UsePatch(ReadText(served.path() / "bomb.zst"));
       },
       "patch not used, fetching the whole file: patch output exceeds"},
      {"local bytes other than their record", [&] { WriteText(data.path() / kRelative, Changed(base, 9)); },
       "bundles/big.bin: the local copy is not the one its record names, fetching it whole"},
      {"a result of the right size and the wrong bytes", [&] { UsePatch(DeltaPatch::make(base, Changed(target, 3))); },
       "patch not used, fetching the whole file: its result has the md5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.clear();
    c.spoil();
    Update();
    EXPECT_TRUE(Fetched(kRelative)) << "the whole file was not fetched";
    if (c.line) {
      EXPECT_EQ(ErrorsWith(c.line), 1) << Lines();
      EXPECT_EQ(errors.size(), 1u) << Lines();
    } else {
      EXPECT_TRUE(errors.empty()) << Lines();
      EXPECT_FALSE(Fetched(DeltaPatchPath(record.baseMd5, kRelative)));
    }
    // What the next case starts from.
    BuildSettings::Use(BuildSettings{});
    PublishSequence::Reset();
    WriteText(data.path() / kRelative, base);
    record = {"bundles/big", Md5Hex(base), Md5Hex(target), base.size(), target.size(), 0, ""};
    UsePatch(DeltaPatch::make(base, target));
    fs::remove(served.path() / "v/server-version.bytes.sig");
    fs::remove(served.path() / "v/delta-list.bytes.sig");
    logStart = nginx.AccessLog().size();
  }
}

}  // namespace
}  // namespace sprout
