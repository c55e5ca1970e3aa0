#include "hotupdate/ResUpdate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "app/serve/ContentServer.h"
#include "app/serve/HttpServer.h"
#include "core/ResourcesUtil.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/RunFramesUntil.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ZipHelper.h"
#include "resources/LoaderManager.h"
#include "util/HelperUtil.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;
using serve::ContentServer;

class Host : public engine::Component {};

LoadFileInfo Record(const std::string& name, const std::string& fullName, const std::string& md5, float size = 1) {
  LoadFileInfo r;
  r.name = name;
  r.fullName = fullName;
  r.md5 = md5;
  r.size = size;
  r.source = FileSourceType::Server;
  return r;
}

std::string UpperMd5(const std::string& bytes) {
  std::string md5 = HelperUtil::GetMd5Str32(bytes).value();
  for (auto& c : md5) c = char(std::toupper(uint8_t(c)));
  return md5;
}

// A data folder, a content server on loopback serving <content>/android/1.0.1/, and a loop.
class ResUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Loop::Instance().Reset();
    engine::Loop::Instance().SetUncapped(true);
    engine::Log::Instance().SetStderr(false);
    errorListener = engine::Log::Instance().AddListener([this](const std::string& m, const std::string&, engine::LogLevel l) {
      if (l == engine::LogLevel::Error) errors.push_back(m);
    });
    fs::create_directories(content.path() / "android/1.0.1");
    contentServer = std::make_unique<ContentServer>(content.path().string());
    http = std::make_unique<serve::HttpServer>([this](const serve::HttpRequest& r) { return contentServer->Handle(r); });
    int port = http->Start("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    ResourcesUtil::LOCAL_RES_PATH = data.dir();
    ResourcesUtil::SERVER_RES_URL = "http://127.0.0.1:" + std::to_string(port) + "/android/1.0.1/";
    auto* node = engine::Node::Create("root");
    host = node->AddComponent<Host>();
    loader = node->AddComponent<LoaderManager>();
    update.m_ServerFilesDic.clear();
    update.m_NeedDownloadList.clear();
    update.m_FailDownloadList.clear();
    update.nDownloadNum = 0;
    JsonResTool::jsonData.reset();
  }
  void TearDown() override {
    engine::Loop::Instance().Reset();
    http->Stop();
    engine::Log::Instance().RemoveListener(errorListener);
    engine::Log::Instance().SetStderr(true);
    JsonResTool::jsonData.reset();
  }

  void Serve(const std::string& relative, const std::string& bytes) {
    fs::path file = content.path() / "android/1.0.1" / relative;
    fs::create_directories(file.parent_path());
    testing::WriteText(file, bytes);
  }
  std::string ServedPath(const std::string& relative) { return "/android/1.0.1/" + relative; }

  // Uncapped frames are short, so the limit is wall time.
  void RunUntil(const std::function<bool()>& done) {
    ASSERT_TRUE(engine::testing::RunFramesUntil(done)) << "gave up after 20 s";
  }

  // Downloads one record through the need list; whether it succeeded.
  bool DownloadOne(const LoadFileInfo& record) {
    update.m_NeedDownloadList = {record};
    update.nDownloadNum = 1;
    bool finished = false, ok = false;
    update.OnDownLoadFiles(host, nullptr, [&](bool success, const LoadFileInfo&) {
      finished = true;
      ok = success;
    });
    RunUntil([&] { return finished; });
    return ok;
  }

  testing::TempFolder data, content;
  std::unique_ptr<ContentServer> contentServer;
  std::unique_ptr<serve::HttpServer> http;
  ResUpdate& update = ResUpdate::Single();
  Host* host = nullptr;
  LoaderManager* loader = nullptr;
  std::vector<std::string> errors;
  int errorListener = 0;
};

TEST_F(ResUpdateTest, NeedListComparesMd5TextsExactlyAndDropsTheListsOwnEntry) {
  FileInfoDictionary local;
  local["same"] = Record("same", "same.bytes", "AAAA");
  local["case"] = Record("case", "case.bytes", "abcd");
  update.m_ServerFilesDic["same"] = Record("same", "same.bytes", "AAAA");
  update.m_ServerFilesDic["case"] = Record("case", "case.bytes", "ABCD");
  update.m_ServerFilesDic["new"] = Record("new", "new.bytes", "EEEE");
  update.m_ServerFilesDic["server-version"] = Record("server-version", "server-version.bytes", "FFFF");
  bool called = false;
  host->StartRoutine(update.CheckoutDownLoadFile(local, [&] { called = true; }));
  EXPECT_TRUE(called);
  std::vector<std::string> names;
  for (auto& f : update.m_NeedDownloadList) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"case", "new"}));
  EXPECT_EQ(update.GetDownloadCount(), 2);

  update.m_ServerFilesDic.clear();
  called = false;
  host->StartRoutine(update.CheckoutDownLoadFile(local, [&] { called = true; }));
  EXPECT_TRUE(called);
  EXPECT_TRUE(update.m_NeedDownloadList.empty());
}

TEST_F(ResUpdateTest, FilesComeFromTheEndOfTheNeedList) {
  update.OnDownLoadFiles(host, nullptr, [](bool, const LoadFileInfo&) { FAIL() << "called on an empty list"; });
  EXPECT_EQ(update.nDownloadNum, 0);

  for (const char* name : {"A", "B", "C"}) Serve(std::string(name) + ".bytes", name);
  for (const char* name : {"A", "B", "C"})
    update.m_NeedDownloadList.push_back(Record(name, std::string(name) + ".bytes", UpperMd5(name)));
  update.nDownloadNum = 3;
  std::string fetched;
  update.OnDownLoadFiles(host, nullptr, [&](bool ok, const LoadFileInfo& f) { fetched = ok ? f.name : "failed"; });
  RunUntil([&] { return !fetched.empty(); });
  EXPECT_EQ(fetched, "C");
  EXPECT_EQ(update.nDownloadNum, 2);
  EXPECT_EQ(update.m_NeedDownloadList.size(), 2u);
}

TEST_F(ResUpdateTest, DownloadedFileIsStoredAtNamePlusExtensionAndRecordedLocally) {
  Serve("Lua/main.lua", "print('hi')");
  Serve("ab/ui-login", "bundle");
  ASSERT_TRUE(DownloadOne(Record("Lua/main", "main.lua", UpperMd5("print('hi')"))));
  EXPECT_EQ(testing::ReadText(data.path() / "Lua/main.lua"), "print('hi')");
  ASSERT_TRUE(DownloadOne(Record("ab/ui-login", "ui-login", UpperMd5("bundle"))));
  EXPECT_EQ(testing::ReadText(data.path() / "ab/ui-login"), "bundle");
  ASSERT_TRUE(loader->LocalFilesDic()->count("Lua/main"));
  EXPECT_EQ(loader->LocalFilesDic()->at("Lua/main").source, FileSourceType::Downloaded);
}

TEST_F(ResUpdateTest, BadDownloadsWriteAndRecordNothing) {
  Serve("a.bytes", "good bytes");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    LoadFileInfo record;
  } cases[] = {
      {"server error", [&] { contentServer->AddFault(ServedPath("a.bytes"), ContentServer::Fault::ServerError, 1); },
       Record("a", "a.bytes", UpperMd5("good bytes"))},
      // libcurl retries once on a reused connection that dies before answering: reset both.
      {"connection reset", [&] { contentServer->AddFault(ServedPath("a.bytes"), ContentServer::Fault::Reset, 2); },
       Record("a", "a.bytes", UpperMd5("good bytes"))},
      {"truncated body", [&] { contentServer->AddFault(ServedPath("a.bytes"), ContentServer::Fault::Truncate, 1); },
       Record("a", "a.bytes", UpperMd5("good bytes"))},
      {"wrong body", [&] { contentServer->AddFault(ServedPath("a.bytes"), ContentServer::Fault::WrongBody, 1); },
       Record("a", "a.bytes", UpperMd5("good bytes"))},
      {"missing file", [] {}, Record("b", "b.bytes", "00")},
      {"name outside the folder", [] {}, Record("../a", "a.bytes", UpperMd5("good bytes"))},
  };
  for (auto& c : cases) {
    c.arrange();
    EXPECT_FALSE(DownloadOne(c.record)) << c.what;
    EXPECT_FALSE(fs::exists(data.path() / "a.bytes")) << c.what;
    EXPECT_FALSE(loader->LocalFilesDic()->count(c.record.name)) << c.what;
    EXPECT_EQ(update.nDownloadNum, 0) << c.what;
  }
  // The same file goes through once the server behaves; the listed MD5 matches in any letter case.
  LoadFileInfo good = Record("a", "a.bytes", HelperUtil::GetMd5Str32("good bytes").value());
  EXPECT_TRUE(DownloadOne(good));
  EXPECT_EQ(testing::ReadText(data.path() / "a.bytes"), "good bytes");
}

TEST_F(ResUpdateTest, AFileLongerThanItsListedSizeIsRefusedWhileItArrives) {
  // 1 046 bytes are listed as 1.021 KiB: three decimals round the true size down.
  const std::string listed(1046, 'l'), huge(8 << 20, 'h');
  Serve("a.bytes", listed);
  Serve("huge.bytes", huge);
  EXPECT_TRUE(DownloadOne(Record("a", "a.bytes", UpperMd5(listed), 1.021f)));
  EXPECT_EQ(testing::ReadText(data.path() / "a.bytes"), listed);
  EXPECT_FALSE(DownloadOne(Record("huge", "huge.bytes", UpperMd5(huge), 6)));
  EXPECT_FALSE(fs::exists(data.path() / "huge.bytes"));
  EXPECT_FALSE(DownloadOne(Record("a", "a.bytes", UpperMd5(listed), 1.0f)));
  EXPECT_EQ(testing::ReadText(data.path() / "a.bytes"), listed);
}

TEST_F(ResUpdateTest, FailListKeepsOneOfEqualRecords) {
  LoadFileInfo a = Record("a", "a.bytes", "AA", 1);
  LoadFileInfo bigger = Record("a", "a.bytes", "AA", 2);
  update.AddFailDownloadFile(a);
  update.AddFailDownloadFile(a);
  update.AddFailDownloadFile(bigger);
  EXPECT_EQ(update.FailDownloadList().size(), 2u);
}

TEST_F(ResUpdateTest, ServerListThatCannotBeReadCountsAsNotFetched) {
  std::optional<bool> result;
  Serve("server-version.bytes", "not a zlib stream");
  update.CheckoutVersion(host, [&](bool ok) { result = ok; });
  RunUntil([&] { return result.has_value(); });
  EXPECT_FALSE(*result);

  JsonResTool::Json doc = {{"length", 1}, {"node", JsonResTool::Json::array({JsonResTool::RecordObject(Record("x", "x.bytes", "AB"))})}};
  auto encoded = JsonResTool::EncodeDocument(doc);
  Serve("server-version.bytes", std::string(encoded.begin(), encoded.end()));
  result.reset();
  update.CheckoutVersion(host, [&](bool ok) { result = ok; });
  RunUntil([&] { return result.has_value(); });
  EXPECT_TRUE(*result);
  ASSERT_TRUE(update.ServerFilesDic().count("x"));
  EXPECT_EQ(update.ServerFilesDic().at("x").source, FileSourceType::Server);
}

class ZipDownloadTest : public ResUpdateTest {
 protected:
  std::optional<std::optional<std::string>> Fetch(const std::string& target, int64_t listedBytes = 0) {
    std::optional<std::optional<std::string>> result;
    host->StartRoutine(ResUpdate::OnDownloadZip(
        ResourcesUtil::SERVER_RES_URL + "v.zip", target,
        [&](int64_t received, int64_t total) { progress.emplace_back(received, total); },
        [&](const std::optional<std::string>& path) { result = path; }, listedBytes));
    RunUntil([&] { return result.has_value(); });
    return result;
  }
  std::vector<std::pair<int64_t, int64_t>> progress;
  const std::string whole = std::string(300000, 'z') + "tail";
};

TEST_F(ZipDownloadTest, ResumesAPartialFileAndRestartsWhenTheRangeIsIgnored) {
  Serve("v.zip", whole);
  std::string target = data / "v.zip";
  testing::WriteText(target, whole.substr(0, 1000));
  EXPECT_EQ(Fetch(target)->value_or(""), target);
  EXPECT_EQ(testing::ReadText(target), whole);

  testing::WriteText(target, whole.substr(0, 1000));
  contentServer->AddFault(ServedPath("v.zip"), ContentServer::Fault::IgnoreRange, 1);
  EXPECT_EQ(Fetch(target)->value_or(""), target);
  EXPECT_EQ(testing::ReadText(target), whole);
}

TEST_F(ZipDownloadTest, TheZipIsWrittenAsItArrivesAndLimitedToItsListedSize) {
  Serve("v.zip", whole);
  std::string target = data / "v.zip";
  testing::WriteText(target, whole.substr(0, 1000));
  const int64_t size = int64_t(whole.size());
  EXPECT_FALSE(Fetch(target, size - 1)->has_value());
  EXPECT_EQ(testing::ReadText(target), whole.substr(0, 1000));

  progress.clear();
  EXPECT_EQ(Fetch(target, size)->value_or(""), target);
  EXPECT_EQ(testing::ReadText(target), whole);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), std::pair(size, size));
  for (auto& [received, total] : progress) {
    EXPECT_GT(received, 1000);
    EXPECT_EQ(total, size);
  }
}

TEST_F(ZipDownloadTest, FailuresKeepWhatAnEarlierRunLeft) {
  Serve("v.zip", whole);
  std::string target = data / "v.zip";
  testing::WriteText(target, whole.substr(0, 1000));
  contentServer->AddFault(ServedPath("v.zip"), ContentServer::Fault::ServerError, 1);
  EXPECT_FALSE(Fetch(target)->has_value());
  EXPECT_EQ(testing::ReadText(target), whole.substr(0, 1000));

  // A file this call created goes again when nothing could be fetched.
  std::string fresh = data / "fresh.zip";
  contentServer->AddFault(ServedPath("v.zip"), ContentServer::Fault::Reset, 2);
  EXPECT_FALSE(Fetch(fresh)->has_value());
  EXPECT_FALSE(fs::exists(fresh));

  // An empty file from an earlier run asks for no range and survives a refused connection.
  std::string empty = data / "empty.zip";
  testing::WriteText(empty, "");
  http->Stop();
  EXPECT_FALSE(Fetch(empty)->has_value());
  EXPECT_TRUE(fs::exists(empty));
}

TEST_F(ResUpdateTest, UnpackedZipMergesItsListAndIsDeleted) {
  testing::TempFolder source;
  testing::WriteText(source.path() / "Lua/a.lua", "a = 1");
  LoadFileInfo record = Record("Lua/a", "a.lua", UpperMd5("a = 1"));
  JsonResTool::Json doc = {{"length", 1}, {"node", JsonResTool::Json::array({JsonResTool::RecordObject(record)})}};
  testing::WriteBytes(source.path() / "hotfix-version.bytes", JsonResTool::EncodeDocument(doc));
  std::string zip = data / "1.0.1.zip";
  ASSERT_TRUE(ZipHelper::ZipDirectory(source.path().string(), zip));
  // An existing local list gets the zip's records.
  JsonResTool::BuildPathFile(data / "server-version.bytes", Record("Lua/old", "old.lua", "00"));

  bool done = false;
  host->StartRoutine(ResUpdate::UnZipResource(zip, data.dir(), data / "hotfix-version.bytes", [&] { done = true; }));
  RunUntil([&] { return done; });
  EXPECT_EQ(testing::ReadText(data.path() / "Lua/a.lua"), "a = 1");
  EXPECT_FALSE(fs::exists(zip));
  EXPECT_FALSE(fs::exists(data.path() / "hotfix-version.bytes"));
  FileInfoDictionary local;
  auto bytes = testing::ReadBytes(data.path() / "server-version.bytes");
  JsonResTool::LoadPathFile(FileSourceType::Downloaded, bytes, local);
  EXPECT_TRUE(local.count("Lua/a"));
  EXPECT_TRUE(local.count("Lua/old"));
  EXPECT_EQ(loader->LocalFilesDic()->at("Lua/a").md5, record.md5);

  // A failed hot-fix download hands over no archive: nothing to unpack, still complete.
  done = false;
  host->StartRoutine(ResUpdate::UnZipResource("", data.dir(), data / "hotfix-version.bytes", [&] { done = true; }));
  RunUntil([&] { return done; });
}

}  // namespace
}  // namespace sprout
