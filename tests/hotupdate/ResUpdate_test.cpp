/*
 * Drives the update's downloads, list checks, zip fetches and unpacking against local HTTP
 * servers, and checks the data folder, the local list and the logged errors. The fixture points
 * the global paths at two temporary folders; a test then puts files into the served folder, starts
 * a download or routine on the host component, and runs loop frames until its callback has come.
 * ResUpdate, the loop, the log, BuildSettings and the URLs are shared by the whole process, so
 * tests must put back what they change. Later fixtures add zip downloads, merging a zip's list
 * through the journal, and a signed publish.
 */
#include "hotupdate/ResUpdate.h"

#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "RecordingDisk.h"
#include "RecordingFilesListener.h"
#include "StaticServer.h"
#include "TestSupport.h"
#include "app/serve/ContentServer.h"
#include "app/serve/HttpServer.h"
#include "core/BuildSettings.h"
#include "core/ResourcesUtil.h"
#include "engine/Digest.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Md5Hex.h"
#include "engine/Node.h"
#include "engine/RunFramesUntil.h"
#include "engine/WebRequest.h"
#include "hotupdate/ContentSignature.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ListStatement.h"
#include "hotupdate/PublishSequence.h"
#include "hotupdate/RecordJournal.h"
#include "hotupdate/SignedList.h"
#include "hotupdate/ZipHelper.h"
#include "hotupdate/publish/Publisher.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;
using serve::ContentServer;

// Adds nothing to Component; it exists because routines are started on a component.
class Host : public engine::Component {};

// Views the text as bytes without copying it and returns the digest as hex text.
std::string Sha256Of(const std::string& text) {
  return engine::DigestHex(engine::DigestKind::Sha256,
                           std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Builds a record as the server list would give it. The size is in KiB, and an empty sha256 means
// none is listed, in which case the MD5 alone decides.
LoadFileInfo Record(const std::string& name, const std::string& fullName, const std::string& md5, float size = 1,
                    const std::string& sha256 = {}) {
  LoadFileInfo r;
  r.sha256 = sha256;
  r.name = name;
  r.fullName = fullName;
  r.md5 = md5;
  r.size = size;
  r.source = FileSourceType::Server;
  return r;
}

// A data folder, a content server on loopback serving <content>/android/1.0.1/, and a loop.
class ResUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Loop::Instance().Reset();
    // Frames follow one another without waiting for a frame rate, which keeps the polling in
    // RunUntil quick.
    engine::Loop::Instance().SetUncapped(true);
    engine::Log::Instance().SetStderr(false);
    // Keeps error lines for the tests that check the wording of a refusal. The callback captures
    // this fixture, so TearDown must remove it before the fixture goes.
    errorListener = engine::Log::Instance().AddListener([this](const std::string& m, const std::string&, engine::LogLevel l) {
      if (l == engine::LogLevel::Error) errors.push_back(m);
    });
    fs::create_directories(content.path() / "android/1.0.1");
    contentServer = std::make_unique<ContentServer>(content.path().string());
    http = std::make_unique<serve::HttpServer>([this](const serve::HttpRequest& r) { return contentServer->Handle(r); });
    // Port 0 lets the system pick a free port, so that test runs side by side do not collide.
    int port = http->Start("127.0.0.1", 0);
    ASSERT_GT(port, 0);
    ResourcesUtil::LOCAL_RES_PATH = data.dir();
    // Ends in a slash because relative names are appended to it as they are.
    ResourcesUtil::SERVER_RES_URL = "http://127.0.0.1:" + std::to_string(port) + "/android/1.0.1/";
    auto* node = engine::Node::Create("root");
    host = node->AddComponent<Host>();
    // It is handed to nobody here; creating it is enough for the update to reach it. A new one per
    // test starts with no records.
    loader = std::make_unique<testing::RecordingFilesListener>();
    // The update is a singleton, so lists and counter from an earlier test are cleared by hand.
    update.m_ServerFilesDic.clear();
    update.m_NeedDownloadList.clear();
    update.m_FailDownloadList.clear();
    update.nDownloadNum = 0;
    JsonResTool::jsonData.reset();
  }
  void TearDown() override {
    // The loop goes first, so that no routine is still running when the server and the log
    // listener it may use are taken away.
    engine::Loop::Instance().Reset();
    http->Stop();
    engine::Log::Instance().RemoveListener(errorListener);
    engine::Log::Instance().SetStderr(true);
    JsonResTool::jsonData.reset();
  }

  // Writes below the version folder and creates missing parents; serving a name again replaces its
  // bytes.
  void Serve(const std::string& relative, const std::string& bytes) {
    fs::path file = content.path() / "android/1.0.1" / relative;
    fs::create_directories(file.parent_path());
    testing::WriteText(file, bytes);
  }
  // The path as a request carries it, which is the form AddFault matches. It differs from
  // SERVER_RES_URL by lacking scheme, host and port.
  std::string ServedPath(const std::string& relative) { return "/android/1.0.1/" + relative; }

  // Uncapped frames are short, so the limit is wall time.
  void RunUntil(const std::function<bool()>& done) {
    // A failed ASSERT returns from this helper but not from the calling test, so callers still
    // check their own results afterwards.
    ASSERT_TRUE(engine::testing::RunFramesUntil(done)) << "gave up after 20 s";
  }

  // Downloads one record through the need list; whether it succeeded.
  bool DownloadOne(const LoadFileInfo& record) {
    // Replaces the whole need list and sets the counter to match. OnDownLoadFiles takes its record
    // from that list, not from an argument.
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

  // Members are destroyed in reverse order, so the servers declared below go before the folders
  // they serve from.
  testing::TempFolder data, content;
  std::unique_ptr<ContentServer> contentServer;
  std::unique_ptr<serve::HttpServer> http;
  ResUpdate& update = ResUpdate::Single();
  Host* host = nullptr;
  std::unique_ptr<testing::RecordingFilesListener> loader;
  std::vector<std::string> errors;
  int errorListener = 0;
};

TEST_F(ResUpdateTest, NeedListComparesMd5TextsExactlyAndDropsTheListsOwnEntry) {
  FileInfoDictionary local;
  // Equal texts mean the file is up to date; "abcd" against "ABCD" is the same hash value but
  // counts as a change, because the texts are compared as they stand.
  local["same"] = Record("same", "same.bytes", "AAAA");
  local["case"] = Record("case", "case.bytes", "abcd");
  update.m_ServerFilesDic["same"] = Record("same", "same.bytes", "AAAA");
  update.m_ServerFilesDic["case"] = Record("case", "case.bytes", "ABCD");
  update.m_ServerFilesDic["new"] = Record("new", "new.bytes", "EEEE");
  // It has no local record and would look new, yet the list must not fetch itself as one of its
  // files.
  update.m_ServerFilesDic["server-version"] = Record("server-version", "server-version.bytes", "FFFF");
  bool called = false;
  host->StartRoutine(update.CheckoutDownLoadFile(local, [&] { called = true; }));
  // No frame has run since StartRoutine, so the comparison has to finish within that call.
  EXPECT_TRUE(called);
  std::vector<std::string> names;
  for (auto& f : update.m_NeedDownloadList) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"case", "new"}));
  EXPECT_EQ(update.GetDownloadCount(), 2);

  // With an empty server list the callback still comes, and the two entries of the earlier
  // comparison are gone.
  update.m_ServerFilesDic.clear();
  called = false;
  host->StartRoutine(update.CheckoutDownLoadFile(local, [&] { called = true; }));
  EXPECT_TRUE(called);
  EXPECT_TRUE(update.m_NeedDownloadList.empty());
}

TEST_F(ResUpdateTest, FilesComeFromTheEndOfTheNeedList) {
  // On an empty list the callback must stay silent and the counter must not drop below zero.
  update.OnDownLoadFiles(host, nullptr, [](bool, const LoadFileInfo&) { FAIL() << "called on an empty list"; });
  EXPECT_EQ(update.nDownloadNum, 0);

  for (const char* name : {"A", "B", "C"}) Serve(std::string(name) + ".bytes", name);
  for (const char* name : {"A", "B", "C"})
    update.m_NeedDownloadList.push_back(Record(name, std::string(name) + ".bytes", testing::Md5Hex(name)));
  update.nDownloadNum = 3;
  std::string fetched;
  // One call takes one record: C, the last of the three, leaving two in the list and a counter of
  // two.
  update.OnDownLoadFiles(host, nullptr, [&](bool ok, const LoadFileInfo& f) { fetched = ok ? f.name : "failed"; });
  RunUntil([&] { return !fetched.empty(); });
  EXPECT_EQ(fetched, "C");
  EXPECT_EQ(update.nDownloadNum, 2);
  EXPECT_EQ(update.m_NeedDownloadList.size(), 2u);
}

TEST_F(ResUpdateTest, DownloadedFileIsStoredAtNamePlusExtensionAndRecordedLocally) {
  Serve("Lua/main.lua", "print('hi')");
  Serve("ab/ui-login", "bundle");
  // The name supplies folder and stem, and fullName only the extension: Lua/main with main.lua is
  // stored as Lua/main.lua. The second record has no extension and is stored under its bare name.
  ASSERT_TRUE(DownloadOne(Record("Lua/main", "main.lua", testing::Md5Hex("print('hi')"))));
  EXPECT_EQ(testing::ReadText(data.path() / "Lua/main.lua"), "print('hi')");
  ASSERT_TRUE(DownloadOne(Record("ab/ui-login", "ui-login", testing::Md5Hex("bundle"))));
  EXPECT_EQ(testing::ReadText(data.path() / "ab/ui-login"), "bundle");
  // The listener's key is the record name without its extension.
  ASSERT_TRUE(loader->LocalFilesDic()->count("Lua/main"));
}

TEST_F(ResUpdateTest, BadDownloadsWriteAndRecordNothing) {
  Serve("a.bytes", "good bytes");
  // Each case arranges its own fault first and then downloads its record. The last argument of
  // AddFault is how many requests the fault applies to.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    LoadFileInfo record;
  } cases[] = {
      {"server error", [&] { contentServer->AddFault(ServedPath("a.bytes"), ContentServer::Fault::ServerError, 1); },
       Record("a", "a.bytes", testing::Md5Hex("good bytes"))},
      // libcurl retries once on a reused connection that dies before answering: reset both.
      {"connection reset", [&] { contentServer->AddFault(ServedPath("a.bytes"), ContentServer::Fault::Reset, 2); },
       Record("a", "a.bytes", testing::Md5Hex("good bytes"))},
      {"truncated body", [&] { contentServer->AddFault(ServedPath("a.bytes"), ContentServer::Fault::Truncate, 1); },
       Record("a", "a.bytes", testing::Md5Hex("good bytes"))},
      {"wrong body", [&] { contentServer->AddFault(ServedPath("a.bytes"), ContentServer::Fault::WrongBody, 1); },
       Record("a", "a.bytes", testing::Md5Hex("good bytes"))},
      {"missing file", [] {}, Record("b", "b.bytes", "00")},
      // As a file crafted to share the listed MD5 would be.
      {"listed md5 but another sha256", [] {},
       Record("a", "a.bytes", testing::Md5Hex("good bytes"), 1, Sha256Of("other bytes"))},
      {"name outside the folder", [] {}, Record("../a", "a.bytes", testing::Md5Hex("good bytes"))},
  };
  for (auto& c : cases) {
    c.arrange();
    EXPECT_FALSE(DownloadOne(c.record)) << c.what;
    // Checked after every case, so a file written by an earlier one would show up here as well.
    EXPECT_FALSE(fs::exists(data.path() / "a.bytes")) << c.what;
    EXPECT_FALSE(loader->LocalFilesDic()->count(c.record.name)) << c.what;
    // A failed record is used up like a successful one; otherwise a batch that counts down to zero
    // would not end.
    EXPECT_EQ(update.nDownloadNum, 0) << c.what;
  }
  // The same file goes through once the server behaves; the listed MD5 matches in any letter case.
  LoadFileInfo good = Record("a", "a.bytes", testing::Md5Hex("good bytes", false), 1, Sha256Of("good bytes"));
  EXPECT_TRUE(DownloadOne(good));
  EXPECT_EQ(testing::ReadText(data.path() / "a.bytes"), "good bytes");
}

TEST_F(ResUpdateTest, AFileLongerThanItsListedSizeIsRefusedWhileItArrives) {
  // 1 046 bytes are listed as 1.021 KiB: three decimals round the true size down.
  const std::string listed(1046, 'l'), huge(8 << 20, 'h');
  Serve("a.bytes", listed);
  Serve("huge.bytes", huge);
  // 1.021 KiB is 1045.5 bytes, half a byte less than the file, so the limit has to allow for the
  // rounding of the list.
  EXPECT_TRUE(DownloadOne(Record("a", "a.bytes", testing::Md5Hex(listed), 1.021f)));
  EXPECT_EQ(testing::ReadText(data.path() / "a.bytes"), listed);
  EXPECT_FALSE(DownloadOne(Record("huge", "huge.bytes", testing::Md5Hex(huge), 6)));
  EXPECT_FALSE(fs::exists(data.path() / "huge.bytes"));
  // 1.0 KiB is 1024 bytes, 22 fewer than the body has. That is more than rounding explains, and
  // the copy stored before must survive the refusal.
  EXPECT_FALSE(DownloadOne(Record("a", "a.bytes", testing::Md5Hex(listed), 1.0f)));
  EXPECT_EQ(testing::ReadText(data.path() / "a.bytes"), listed);
}

// A listed size of zero or less says nothing about the file: it is fetched
// under the general file cap, and its MD5 decides.
TEST_F(ResUpdateTest, ASizeOfZeroOrLessIsAnUnknownSize) {
  const std::string body(5000, 's');
  Serve("s.bytes", body);
  const struct {
    float size;
    std::string md5;
    bool stored;
  } cases[] = {
      {0, testing::Md5Hex(body), true}, {-3, testing::Md5Hex(body), true}, {0, testing::Md5Hex("other"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // Starts each case without the file, so its presence afterwards comes from this download.
    fs::remove(data.path() / "s.bytes");
    EXPECT_EQ(DownloadOne(Record("s", "s.bytes", c.md5, c.size)), c.stored);
    EXPECT_EQ(fs::exists(data.path() / "s.bytes"), c.stored);
  }
  BuildSettings capped;
  // 5000 bytes against a cap of 4096: the download fails although its MD5 would match.
  capped.max_file_bytes = 4096;
  BuildSettings::Use(capped);
  EXPECT_FALSE(DownloadOne(Record("s", "s.bytes", testing::Md5Hex(body), 0)));
  // Settings are process-wide, so the defaults go back for the tests that follow.
  BuildSettings::Use(BuildSettings{});
}

// Bodies go to a temporary beside the target: a failure keeps the old file and leaves nothing else.
TEST_F(ResUpdateTest, AFailedDownloadKeepsTheOldFileAndLeavesNoTemporary) {
  // 300000 bytes are 292.97 KiB; the record below lists 293, so the size limit does not get in the
  // way of the faults.
  const std::string newer(300000, 'n');
  Serve("d/a.bytes", newer);
  fs::create_directories(data.path() / "d");
  testing::WriteText(data.path() / "d/a.bytes", "old");
  const LoadFileInfo record = Record("d/a", "a.bytes", testing::Md5Hex(newer), 293);
  const std::pair<const char*, ContentServer::Fault> faults[] = {
      {"truncated", ContentServer::Fault::Truncate}, {"wrong body", ContentServer::Fault::WrongBody},
      {"server error", ContentServer::Fault::ServerError}};
  for (const auto& [what, fault] : faults) {
    contentServer->AddFault(ServedPath("d/a.bytes"), fault, 1);
    EXPECT_FALSE(DownloadOne(record)) << what;
    EXPECT_EQ(testing::ReadText(data.path() / "d/a.bytes"), "old") << what;
    // One entry in the folder means the old file alone, with no temporary beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(data.path() / "d"), fs::directory_iterator()), 1) << what;
  }
  // 100 KiB is 102400 bytes, so the body passes its limit about a third of the way through.
  EXPECT_FALSE(DownloadOne(Record("d/a", "a.bytes", testing::Md5Hex(newer), 100))) << "longer than listed";
  EXPECT_EQ(std::distance(fs::directory_iterator(data.path() / "d"), fs::directory_iterator()), 1);
  ASSERT_TRUE(DownloadOne(record));
  EXPECT_EQ(testing::ReadText(data.path() / "d/a.bytes"), newer);
  EXPECT_EQ(std::distance(fs::directory_iterator(data.path() / "d"), fs::directory_iterator()), 1);
}

TEST_F(ResUpdateTest, FailListKeepsOneOfEqualRecords) {
  LoadFileInfo a = Record("a", "a.bytes", "AA", 1);
  LoadFileInfo bigger = Record("a", "a.bytes", "AA", 2);
  update.AddFailDownloadFile(a);
  // The same record twice is kept once; the third has the same name and MD5 but another size and
  // counts as a different record, which makes two.
  update.AddFailDownloadFile(a);
  update.AddFailDownloadFile(bigger);
  EXPECT_EQ(update.FailDownloadList().size(), 2u);
}

TEST_F(ResUpdateTest, ServerListThatCannotBeReadCountsAsNotFetched) {
  // An empty optional means that no callback has come yet, which a plain bool could not tell from
  // a failure.
  std::optional<bool> result;
  // The request itself succeeds. Only decoding the body fails, and that must be reported as a
  // failed fetch too.
  Serve("server-version.bytes", "not a zlib stream");
  update.CheckoutVersion(host, [&](bool ok) { result = ok; });
  RunUntil([&] { return result.has_value(); });
  EXPECT_FALSE(*result);

  JsonResTool::Json doc = {
      {"length", 1},
      {"node", JsonResTool::Json::array({JsonResTool::RecordObject(Record("x", "x.bytes", testing::Md5Hex("x")))})}};
  auto encoded = JsonResTool::EncodeDocument(doc);
  Serve("server-version.bytes", std::string(encoded.begin(), encoded.end()));
  // Without the reset the wait below would end at once on the first answer.
  result.reset();
  update.CheckoutVersion(host, [&](bool ok) { result = ok; });
  RunUntil([&] { return result.has_value(); });
  EXPECT_TRUE(*result);
  ASSERT_TRUE(update.ServerFilesDic().count("x"));
  EXPECT_EQ(update.ServerFilesDic().at("x").source, FileSourceType::Server);
}

// A list of a gigabyte is refused as it begins to arrive, under the default
// list cap, whichever road reads it.
TEST_F(ResUpdateTest, AListOverTheListCapIsRefusedBeforeItArrives) {
  testing::TempFolder served;
  for (const char* name : {"server-version.bytes", "zipbundle-list.bytes"}) {
    std::ofstream(served.path() / name).close();
    // Sets the length to 1 GiB without writing the bytes, so the test need not produce a gigabyte
    // of data.
    fs::resize_file(served.path() / name, uint64_t(1) << 30);
  }
  testing::StaticServer nginx(served.dir());
  ResourcesUtil::SERVER_RES_URL = nginx.BaseUrl();
  // The wording carries the cap in force, so the line count below holds for whatever default is
  // set.
  const std::string refused =
      "refused: the limit is " + std::to_string(BuildSettings::Current().max_list_bytes) + " bytes";

  std::optional<bool> fetched;
  update.CheckoutVersion(host, [&](bool ok) { fetched = ok; });
  RunUntil([&] { return fetched.has_value(); });
  EXPECT_FALSE(*fetched);

  // The outer optional says that the callback has come, the inner one whether it brought bytes.
  std::optional<std::optional<std::string>> list;
  host->StartRoutine(ResUpdate::OnLoadFileByte(nginx.BaseUrl() + "zipbundle-list.bytes",
                                               [&](const std::optional<std::string>& bytes) { list = bytes; }));
  RunUntil([&] { return list.has_value(); });
  EXPECT_TRUE(!*list || (*list)->empty());

  int lines = 0;
  for (const auto& line : errors) lines += line.find(refused) != std::string::npos;
  // One refusal from CheckoutVersion and one from OnLoadFileByte.
  EXPECT_EQ(lines, 2);
  // Refused from the declared length, not after reading it.
  for (const auto& line : nginx.AccessLog())
    EXPECT_LT(std::stoull(line.substr(line.find(' ', line.find(' ') + 1) + 1)), uint64_t(64) << 20) << line;
}

// With signing on, the whole-version zip a script asks for is handed on only
// with a verifying signature beside it; without signing it passes as before.
TEST_F(ResUpdateTest, TheWholeVersionZipNeedsItsSignatureWhenListsAreSigned) {
  const std::string zip = "a whole version's zip";
  Serve("1.0.1.zip", zip);
  // Both pairs are valid; the app is told the public half of the first, so a statement by the
  // second is well formed but not acceptable.
  const auto key = ContentSignature::GenerateKeyPair();
  const auto other = ContentSignature::GenerateKeyPair();
  // Builds the .sig text: a statement naming role, version, sequence and the SHA-256 of the bytes,
  // signed as a whole. Changing the signer, the bytes or the version gives one failing case each.
  auto signature = [&](const ContentSignature::KeyPair& by, const std::string& bytes,
                       const std::string& version = "1.0.1") {
    ListStatement statement;
    statement.role = ListRole::VersionZip;
    statement.version = version;
    statement.sequence = 1;
    statement.sha256 = engine::DigestHex(engine::DigestKind::Sha256, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return statement.Signed(by.privateKeyPem);
  };
  // An empty publicKey stands for an app that does not check signatures. The last case signs the
  // zip's bytes directly with the right key; it is refused because it carries no statement of role
  // and version.
  struct Case {
    const char* what;
    std::string publicKey;
    std::optional<std::string> sig;
    bool handedOn;
  } cases[] = {
      {"unsigned lists", "", std::nullopt, true},
      {"signed", key.publicKey, signature(key, zip), true},
      {"no signature", key.publicKey, std::nullopt, false},
      {"another key", key.publicKey, signature(other, zip), false},
      {"other bytes", key.publicKey, signature(key, zip + "!"), false},
      {"another version's", key.publicKey, signature(key, zip, "1.0.0"), false},
      {"a bare signature", key.publicKey,
       ContentSignature::Sign(key.privateKeyPem, std::vector<uint8_t>(zip.begin(), zip.end())), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildSettings settings;
    settings.content_public_key = c.publicKey;
    BuildSettings::Use(settings);
    // Removes the signature the previous case left, so that a case without one really has none.
    fs::remove(content.path() / "android/1.0.1/1.0.1.zip.sig");
    if (c.sig) Serve("1.0.1.zip.sig", *c.sig);
    std::optional<std::optional<std::string>> got;
    update.OnDownloadHotfix(host, "1.0.1", nullptr, [&](const std::optional<std::string>& bytes) { got = bytes; });
    RunUntil([&] { return got.has_value(); });
    EXPECT_EQ(got->has_value(), c.handedOn);
    // Dereferences the result only when there is one; a missing zip has already been reported by
    // the line above.
    if (c.handedOn && *got) EXPECT_EQ(**got, zip);
  }
  BuildSettings::Use(BuildSettings{});
}

// A server list and its signature sent at a steady trickle (never a stall)
// fail at the list deadline.
TEST_F(ResUpdateTest, ATrickledListOrSignatureFailsAtTheListDeadline) {
  testing::TempFolder served;
  const auto key = ContentSignature::GenerateKeyPair();
  JsonResTool::Json doc = {
      {"length", 1},
      {"node", JsonResTool::Json::array({JsonResTool::RecordObject(Record("x", "x.bytes", testing::Md5Hex("x")))})}};
  const auto list = JsonResTool::EncodeDocument(doc);
  // Below fast/ the list arrives at once and its signature trickles; below slow/ the list itself
  // trickles. That way each of the two downloads meets the deadline on its own.
  testing::WriteBytes(served.path() / "fast/server-version.bytes", list);
  testing::WriteText(served.path() / "fast/server-version.bytes.sig", ContentSignature::Sign(key.privateKeyPem, list));
  testing::WriteBytes(served.path() / "slow/server-version.bytes", list);
  fs::copy_file(served.path() / "fast/server-version.bytes.sig", served.path() / "slow/server-version.bytes.sig");
  // nginx sends these 4 bytes a second after the first 4: a list of some 150
  // bytes, or a signature of 88, would take half a minute.
  testing::StaticServer nginx(served.dir(),
                              "    location /slow/ { limit_rate 4; limit_rate_after 4; }\n"
                              "    location ~ \\.sig$ { limit_rate 4; limit_rate_after 4; }\n");
  BuildSettings settings;
  settings.content_public_key = key.publicKey;
  // Short enough for a quick test, yet far below the half minute that the trickle would need.
  settings.list_deadline_seconds = 0.8;
  BuildSettings::Use(settings);
  const struct {
    const char* what;
    std::string base;
  } cases[] = {{"the list", nginx.BaseUrl() + "slow/"}, {"its signature", nginx.BaseUrl() + "fast/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ResourcesUtil::SERVER_RES_URL = c.base;
    std::optional<bool> fetched;
    const auto start = std::chrono::steady_clock::now();
    update.CheckoutVersion(host, [&](bool ok) { fetched = ok; });
    RunUntil([&] { return fetched.has_value(); });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(*fetched);
    // Not before the deadline, which would mean another failure, and well before the trickle could
    // have finished.
    EXPECT_GE(took, std::chrono::milliseconds(800));
    EXPECT_LT(took, std::chrono::seconds(5));
  }
  BuildSettings::Use(BuildSettings{});
  int lines = 0;
  for (const auto& line : errors)
    lines += line.find("slow/server-version.bytes: Past its deadline of 0.8 s") != std::string::npos;
  // The colon directly after .bytes keeps the signature's own line out of the count, so just the
  // slow list matches.
  EXPECT_EQ(lines, 1);
}

class ZipDownloadTest : public ResUpdateTest {
 protected:
  // Runs one OnDownloadZip to its end. The inner optional holds the target path on success and
  // nothing on failure; a listedBytes of 0 means the size is not known.
  std::optional<std::optional<std::string>> Fetch(const std::string& target, int64_t listedBytes = 0) {
    std::optional<std::optional<std::string>> result;
    host->StartRoutine(ResUpdate::OnDownloadZip(
        ResourcesUtil::SERVER_RES_URL + "v.zip", target,
        [&](int64_t received, int64_t total) { progress.emplace_back(received, total); },
        [&](const std::optional<std::string>& path) { result = path; }, listedBytes));
    RunUntil([&] { return result.has_value(); });
    return result;
  }
  // Collects across calls of Fetch, so a test that looks at one call clears it first.
  std::vector<std::pair<int64_t, int64_t>> progress;
  // 300,004 bytes. The differing last four show whether the end of the file landed in its place.
  const std::string whole = std::string(300000, 'z') + "tail";
};

TEST_F(ZipDownloadTest, ResumesAPartialFileAndRestartsWhenTheRangeIsIgnored) {
  Serve("v.zip", whole);
  std::string target = data / "v.zip";
  // The first 1000 bytes of the zip, as a broken-off download would leave them.
  testing::WriteText(target, whole.substr(0, 1000));
  EXPECT_EQ(Fetch(target)->value_or(""), target);
  EXPECT_EQ(testing::ReadText(target), whole);

  testing::WriteText(target, whole.substr(0, 1000));
  // The server answers the range request with the whole body. Appended to the part on disk that
  // would make 301,004 bytes, so the file has to be started again.
  contentServer->AddFault(ServedPath("v.zip"), ContentServer::Fault::IgnoreRange, 1);
  EXPECT_EQ(Fetch(target)->value_or(""), target);
  EXPECT_EQ(testing::ReadText(target), whole);
}

TEST_F(ZipDownloadTest, TheZipIsWrittenAsItArrivesAndLimitedToItsListedSize) {
  Serve("v.zip", whole);
  std::string target = data / "v.zip";
  testing::WriteText(target, whole.substr(0, 1000));
  const int64_t size = int64_t(whole.size());
  // One byte under the real size is enough for a refusal, and the 1000 bytes already there stay as
  // they were.
  EXPECT_FALSE(Fetch(target, size - 1)->has_value());
  EXPECT_EQ(testing::ReadText(target), whole.substr(0, 1000));

  // Drops whatever the refused attempt reported, so the checks below see this call alone.
  progress.clear();
  EXPECT_EQ(Fetch(target, size)->value_or(""), target);
  EXPECT_EQ(testing::ReadText(target), whole);
  ASSERT_FALSE(progress.empty());
  // The counts cover the whole file, not the 299,004 bytes still to come: the last report is
  // 300,004 of 300,004, and received stays above the 1000 bytes already on disk.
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
  // The body of the error reply must not be appended to the part already there.
  EXPECT_EQ(testing::ReadText(target), whole.substr(0, 1000));

  // A file this call created goes again when nothing could be fetched.
  std::string fresh = data / "fresh.zip";
  contentServer->AddFault(ServedPath("v.zip"), ContentServer::Fault::Reset, 2);
  EXPECT_FALSE(Fetch(fresh)->has_value());
  EXPECT_FALSE(fs::exists(fresh));

  // An empty file from an earlier run asks for no range and survives a refused connection.
  std::string empty = data / "empty.zip";
  testing::WriteText(empty, "");
  // TearDown stops the server again, so Stop has to stand a second call.
  http->Stop();
  EXPECT_FALSE(Fetch(empty)->has_value());
  EXPECT_TRUE(fs::exists(empty));
}

TEST_F(ResUpdateTest, UnpackedZipMergesItsListAndIsDeleted) {
  testing::TempFolder source;
  testing::WriteText(source.path() / "Lua/a.lua", "a = 1");
  LoadFileInfo record = Record("Lua/a", "a.lua", testing::Md5Hex("a = 1"));
  JsonResTool::Json doc = {{"length", 1}, {"node", JsonResTool::Json::array({JsonResTool::RecordObject(record)})}};
  // The zip carries the list of its own files at its root, under the name that is passed to
  // UnZipResource below.
  testing::WriteBytes(source.path() / "hotfix-version.bytes", JsonResTool::EncodeDocument(doc));
  std::string zip = data / "1.0.1.zip";
  ASSERT_TRUE(ZipHelper::ZipDirectory(source.path().string(), zip));
  // An existing local list gets the zip's records.
  JsonResTool::BuildPathFile(data / "server-version.bytes", Record("Lua/old", "old.lua", "00"));

  bool done = false;
  // The steps expected of this routine: unpack into the data folder, merge the zip's list into the
  // local one, then delete both the archive and that list.
  host->StartRoutine(ResUpdate::UnZipResource(zip, data.dir(), data / "hotfix-version.bytes", [&] { done = true; }));
  RunUntil([&] { return done; });
  EXPECT_EQ(testing::ReadText(data.path() / "Lua/a.lua"), "a = 1");
  EXPECT_FALSE(fs::exists(zip));
  EXPECT_FALSE(fs::exists(data.path() / "hotfix-version.bytes"));
  FileInfoDictionary local;
  auto bytes = testing::ReadBytes(data.path() / "server-version.bytes");
  JsonResTool::LoadPathFile(FileSourceType::Downloaded, bytes, local);
  EXPECT_TRUE(local.count("Lua/a"));
  // The record that was there before must outlive the merge.
  EXPECT_TRUE(local.count("Lua/old"));
  // The listener is told as well, so a running loader learns of the new file without reading the
  // list again.
  EXPECT_EQ(loader->LocalFilesDic()->at("Lua/a").md5, record.md5);

  // A failed hot-fix download hands over no archive: nothing to unpack, still complete.
  done = false;
  host->StartRoutine(ResUpdate::UnZipResource("", data.dir(), data / "hotfix-version.bytes", [&] { done = true; }));
  RunUntil([&] { return done; });
}

TEST_F(ResUpdateTest, AnEmptyBodyIsTheContentOfAFileListedWithTheMd5OfNoBytes) {
  Serve("empty.txt", "");
  Serve("blank.txt", "");
  // An empty body often means a failure, so it is accepted here because the listed MD5 is the one
  // of zero bytes.
  ASSERT_TRUE(DownloadOne(Record("empty", "empty.txt", testing::Md5Hex(""))));
  EXPECT_TRUE(fs::is_regular_file(data.path() / "empty.txt"));
  EXPECT_EQ(fs::file_size(data.path() / "empty.txt"), 0u);
  EXPECT_TRUE(loader->LocalFilesDic()->count("empty"));
  // Listed with content, an empty body is still a failure.
  EXPECT_FALSE(DownloadOne(Record("blank", "blank.txt", testing::Md5Hex("something"))));
  EXPECT_FALSE(fs::exists(data.path() / "blank.txt"));
}

TEST_F(ResUpdateTest, FileSystemErrorsEndInTheFailureCallback) {
  // A name nested 2 100 folders deep is longer than any path the file system takes.
  std::string deep;
  // 2100 times two characters is 4200, past the 4096 that Linux allows for a path.
  for (int i = 0; i < 2100; ++i) deep += "d/";
  // Answers any path with the right byte, so the failure comes from the file system and not from
  // the download.
  serve::HttpServer anything([](const serve::HttpRequest&) {
    serve::HttpResponse response;
    response.body = "x";
    return response;
  });
  const int port = anything.Start("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  ResourcesUtil::SERVER_RES_URL = "http://127.0.0.1:" + std::to_string(port) + "/";
  EXPECT_FALSE(DownloadOne(Record(deep + "f", "f.txt", testing::Md5Hex("x"))));
  // The direct write reports the error through its result and does not throw.
  EXPECT_FALSE(ResUpdate::OnWriteLocalFile(deep + "g.txt", "x"));
  anything.Stop();

  // The same name inside a hot-fix zip: the unpack fails and says so.
  const std::string zip = data / "deep.zip";
  // Python writes the entry from memory, because a file with such a name could not exist on disk
  // to be zipped.
  ASSERT_EQ(testing::RunPython("import sys,zipfile\n"
                               "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                               "  z.writestr(sys.argv[2]+'f.txt','x')\n",
                               {zip, deep}),
            0);
  std::optional<std::string> failure;
  host->StartRoutine(ResUpdate::UnZipResource(zip, data.dir(), data / "hotfix-version.bytes",
                                              [] { ADD_FAILURE() << "completed"; },
                                              [&](const std::string& error) { failure = error; }));
  RunUntil([&] { return failure.has_value(); });
  // The archive is deleted after a failed unpack too.
  EXPECT_FALSE(fs::exists(zip));
}

TEST_F(ResUpdateTest, AnUnpackStoppedByANewerOneEndsInTheFailureCallback) {
  testing::TempFolder large, small;
  // Many small files keep the first unpack busy, so that the second one can start while it is
  // still running.
  for (int i = 0; i < 3000; ++i) testing::WriteText(large.path() / ("f" + std::to_string(i) + ".txt"), "x");
  testing::WriteText(small.path() / "s.txt", "s");
  const std::string largeZip = data / "large.zip", smallZip = data / "small.zip";
  ASSERT_TRUE(ZipHelper::ZipDirectory(large.path().string(), largeZip));
  ASSERT_TRUE(ZipHelper::ZipDirectory(small.path().string(), smallZip));

  std::optional<std::string> failure;
  host->StartRoutine(ResUpdate::UnZipResource(
      largeZip, data / "large", data / "hotfix-version.bytes", [] { ADD_FAILURE() << "completed"; },
      [&](const std::string& error) { failure = error; }));
  // Atomic, so it may be set from whatever thread the unpacker calls back on.
  std::atomic<bool> smallDone{false};
  // Has to start after the large one: the newer request is what stops the older.
  ZipHelper::UnZipAsync(smallZip, data / "small", [&] { smallDone = true; });
  RunUntil([&] { return failure.has_value() && smallDone; });
  // The stopped unpack cleans up its archive, while the newer one finishes normally.
  EXPECT_FALSE(fs::exists(largeZip));
  EXPECT_TRUE(fs::exists(data.path() / "small/s.txt"));
}

// A download that fails before its file is replaced (a stall, a body far
// longer than listed, a name the file system cannot hold) puts back what the
// local list held for it, or no record, instead of the in-flight mark that
// would hide the old copy; only a kill leaves the mark.
TEST_F(ResUpdateTest, AFailedDownloadPutsBackTheRecordItHadBeforeItsMark) {
  const fs::path list = data.path() / ResourcesUtil::ServerXmlFileName;
  LoadFileInfo before = Record("a", "a.bytes", testing::Md5Hex("old"));
  // Whole records are compared below, and reading the list tags them as Downloaded, so the
  // expected one needs the same source.
  before.source = FileSourceType::Downloaded;
  JsonResTool::BuildPathFile(list.string(), FileInfoDictionary{{"a", before}});
  testing::WriteText(data.path() / "a.bytes", "old");

  serve::HttpServer stalling([](const serve::HttpRequest&) {
    // The reply takes 1500 ms, five times the 300 ms limit set below, so the download counts as
    // stalled.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    serve::HttpResponse response;
    response.body = "new";
    return response;
  });
  const int port = stalling.Start("127.0.0.1", 0);
  ASSERT_GT(port, 0);
  testing::TempFolder big;
  {
    std::ofstream(big.path() / "a.bytes").close();
    // 2 GiB against a record that lists 1 KiB, set by length alone without writing the data.
    fs::resize_file(big.path() / "a.bytes", uint64_t(2) << 30);
  }
  testing::StaticServer nginx(big.dir());
  std::string deep;
  for (int i = 0; i < 2100; ++i) deep += "d/";
  // Timeouts apply to all requests of the process; the usual ones are kept here and put back at
  // the end.
  const engine::WebTimeouts usual = engine::WebRequests::Timeouts();
  engine::WebRequests::SetTimeouts({std::chrono::seconds(10), std::chrono::milliseconds(300)});

  struct Case {
    const char* what;
    std::string base;
    LoadFileInfo record;
    // The record expected back in the list afterwards, or none where the list had nothing for that
    // name.
    std::optional<LoadFileInfo> restored;
  } cases[] = {
      {"stalled", "http://127.0.0.1:" + std::to_string(port) + "/", Record("a", "a.bytes", testing::Md5Hex("new")),
       before},
      {"2 GiB for a small file", nginx.BaseUrl(), Record("a", "a.bytes", testing::Md5Hex("new")), before},
      {"2 100 folders deep", nginx.BaseUrl(), Record(deep + "f", "f.txt", testing::Md5Hex("new")), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResourcesUtil::SERVER_RES_URL = c.base;
    // The order of a real batch: mark first, then download. Rewrite then carries the journal into
    // the list, which is read afresh from disk.
    RecordJournal::MarkInFlight({c.record});
    EXPECT_FALSE(DownloadOne(c.record));
    RecordJournal::Rewrite(true);
    FileInfoDictionary recorded;
    JsonResTool::LoadPathFile(FileSourceType::Downloaded, testing::ReadBytes(list), recorded);
    const auto found = recorded.find(c.record.name);
    if (c.restored) {
      EXPECT_TRUE(found != recorded.end() && found->second == *c.restored)
          << (found == recorded.end() ? "no record" : "md5 " + found->second.md5);
    } else {
      EXPECT_EQ(found, recorded.end());
    }
    // In the third case too the file of "a" must be untouched, since that download concerned
    // another name.
    EXPECT_EQ(testing::ReadText(data.path() / "a.bytes"), "old");
  }
  engine::WebRequests::SetTimeouts(usual);
  stalling.Stop();

  // A kill between the mark and the end of the download leaves the mark.
  RecordJournal::MarkInFlight({Record("a", "a.bytes", testing::Md5Hex("new"))});
  // No download follows the mark, so nothing takes it back. The empty MD5 that remains matches no
  // listed MD5, and the file is fetched again.
  RecordJournal::Rewrite(true);
  FileInfoDictionary recorded;
  JsonResTool::LoadPathFile(FileSourceType::Downloaded, testing::ReadBytes(list), recorded);
  EXPECT_EQ(recorded.at("a").md5, "");
}

// The names of the content server's files go into URLs one escaped path segment at a time.
TEST_F(ResUpdateTest, NamesThatNeedEscapesAreFetchedFromNginx) {
  // Each name holds characters that mean something in a URL, such as # for a fragment or ? for a
  // query. "per%25cent" would turn into "per%cent" if sent unescaped, and the slash in the Chinese
  // name has to stay a separator.
  const char* names[] = {"with space.txt", "hash#mark.txt", "per%25cent.txt", "plus+sign.txt", "中文/名字.txt",
                         "ask?me.txt", "semi;colon&amp=.txt"};
  for (const char* name : names) Serve(name, std::string("bytes of ") + name);
  testing::StaticServer nginx(content.path().string());
  ResourcesUtil::SERVER_RES_URL = nginx.BaseUrl() + "android/1.0.1/";
  for (const std::string name : names) {
    SCOPED_TRACE(name);
    // The record name drops the last extension and keeps the folder; fullName is the file name
    // without the folder.
    const std::string stem = name.substr(0, name.rfind('.'));
    const std::string fullName = fs::path(name).filename().string();
    ASSERT_TRUE(DownloadOne(Record(stem, fullName, testing::Md5Hex("bytes of " + name))));
    EXPECT_EQ(testing::ReadText(data.path() / name), "bytes of " + name);
  }
}

TEST_F(ZipDownloadTest, APartialFileTheServerCannotResumeIsFetchedWholeOnce) {
  Serve("v.zip", whole);
  std::string target = data / "v.zip";
  // Longer than the zip: the range starts past its end and the server answers 416.
  testing::WriteText(target, whole + "left over from another zip");
  // The file on disk has 300,030 bytes and the zip 300,004. The result must be the zip alone, with
  // nothing left of the old tail.
  EXPECT_EQ(Fetch(target)->value_or(""), target);
  EXPECT_EQ(testing::ReadText(target), whole);
}

// A stored zip with the list of its two files first, as the publisher makes them; b.txt's bytes
// can be spoilt so that its CRC-32 fails.
class ZipMergeTest : public ResUpdateTest {
 protected:
  // The list goes in first and a.txt before b.txt, so a spoilt zip fails after a.txt has been
  // unpacked.
  std::string MakeZip(bool spoilt) {
    LoadFileInfo a = Record("a", "a.txt", testing::Md5Hex("new a"));
    LoadFileInfo b = Record("b", "b.txt", testing::Md5Hex(std::string(5000, 'b')));
    JsonResTool::Json doc = {{"length", 2},
                             {"node", JsonResTool::Json::array({JsonResTool::RecordObject(a), JsonResTool::RecordObject(b)})}};
    testing::WriteBytes(data.path() / "list.bytes", JsonResTool::EncodeDocument(doc));
    const std::string zip = data / "1.0.1.zip";
    // Entries are stored uncompressed, so the run of 5000 b's can be found in the raw file and its
    // eleventh byte changed. The CRC-32 in the zip still belongs to the old bytes.
    EXPECT_EQ(testing::RunPython("import sys,zipfile\n"
                                 "out,listed,spoilt=sys.argv[1],sys.argv[2],sys.argv[3]=='1'\n"
                                 "with zipfile.ZipFile(out,'w',zipfile.ZIP_STORED) as z:\n"
                                 "  z.write(listed,'hotfix-version.bytes')\n"
                                 "  z.writestr('a.txt','new a')\n"
                                 "  z.writestr('b.txt','b'*5000)\n"
                                 "data=bytearray(open(out,'rb').read())\n"
                                 "if spoilt: data[data.find(b'b'*5000)+10]=ord('B')\n"
                                 "open(out,'wb').write(data)\n",
                                 {zip, data / "list.bytes", spoilt ? "1" : "0"}),
              0);
    // This copy served the script as input and must not lie in the data folder during the unpack.
    fs::remove(data.path() / "list.bytes");
    return zip;
  }
  void SeedLocalList() {
    FileInfoDictionary old;
    old["a"] = Record("a", "a.txt", testing::Md5Hex("old a"));
    old["b"] = Record("b", "b.txt", testing::Md5Hex("old b"));
    old["keep"] = Record("keep", "keep.txt", "KEEP");
    // The shared document is dropped before and after, so the list starts anew and later steps do
    // not go by a leftover of this one.
    JsonResTool::jsonData.reset();
    JsonResTool::BuildPathFile(data / "server-version.bytes", old.at("a"));
    JsonResTool::BuildPathDictFile(data / "server-version.bytes", old);
    JsonResTool::jsonData.reset();
    // Only a and b get a file. The record "keep" stands for one that the zip does not mention.
    testing::WriteText(data.path() / "a.txt", "old a");
    testing::WriteText(data.path() / "b.txt", "old b");
  }
  // Reads the file on disk, so it shows what a restart would find and not what is held in memory.
  FileInfoDictionary LocalList() {
    FileInfoDictionary local;
    JsonResTool::LoadPathFile(FileSourceType::Downloaded, testing::ReadBytes(data.path() / "server-version.bytes"), local);
    return local;
  }
  // Runs one of the two unpackers; the error text when it failed.
  std::optional<std::string> Unpack(bool onWorker, const std::string& zip) {
    std::optional<std::string> failure;
    bool finished = false;
    const std::string versionPath = data / "hotfix-version.bytes";
    auto complete = [&] { finished = true; };
    auto failed = [&](const std::string& error) {
      failure = error;
      finished = true;
    };
    // The first unpacker is a routine and needs frames to run; the other has called back by the
    // time it returns. Both must end in exactly one of the two callbacks for finished to be set.
    if (onWorker) {
      host->StartRoutine(ResUpdate::UnZipResource(zip, data.dir(), versionPath, complete, failed));
      RunUntil([&] { return finished; });
    } else {
      ResUpdate::HoldUnZipResource(zip, data.dir(), versionPath, complete, failed);
    }
    EXPECT_TRUE(finished);
    return failure;
  }
};

TEST_F(ZipMergeTest, OnlyAZipThatUnpackedWhollyIsRecorded) {
  for (const bool onWorker : {true, false}) {
    SCOPED_TRACE(onWorker ? "UnZipResource" : "HoldUnZipResource");
    SeedLocalList();
    const std::string zip = MakeZip(/*spoilt=*/true);
    EXPECT_TRUE(Unpack(onWorker, zip).has_value());
    EXPECT_FALSE(fs::exists(zip));
    EXPECT_FALSE(fs::exists(data.path() / "hotfix-version.bytes"));
    // b kept its old bytes; a was replaced, so its old record is forgotten, not kept.
    EXPECT_EQ(testing::ReadText(data.path() / "b.txt"), "old b");
    FileInfoDictionary local = LocalList();
    // An empty MD5 matches no server record, so the next comparison lists the file for download.
    // The old MD5 would claim bytes that are gone.
    EXPECT_EQ(local.at("a").md5, "");
    // b did not unpack, so the list must not claim the new bytes for it.
    EXPECT_NE(local.at("b").md5, testing::Md5Hex(std::string(5000, 'b')));
    EXPECT_EQ(local.at("keep").md5, "KEEP");
    // The marks have been merged into the list, so no journal is left for the next start to apply.
    EXPECT_FALSE(fs::exists(data.path() / RecordJournal::kFileName));
    // Its bytes were replaced: a failure reported for it later never brings
    // the old record back.
    RecordJournal::MarkFailed(Record("a", "a.txt", testing::Md5Hex("new a")));
    RecordJournal::Rewrite(true);
    EXPECT_EQ(LocalList().at("a").md5, "");

    // A good zip over the half-done state brings both files and their records up to date.
    EXPECT_FALSE(Unpack(onWorker, MakeZip(/*spoilt=*/false)).has_value());
    local = LocalList();
    EXPECT_EQ(local.at("a").md5, testing::Md5Hex("new a"));
    EXPECT_EQ(local.at("b").md5, testing::Md5Hex(std::string(5000, 'b')));
    EXPECT_EQ(local.at("keep").md5, "KEEP");
    // The list inside the zip is an entry like the others but must not be recorded as a content
    // file.
    EXPECT_FALSE(local.count("hotfix-version"));
    JsonResTool::jsonData.reset();
  }
}

TEST_F(ZipMergeTest, MarksGoDownBeforeTheBytesAndTheBytesBeforeTheList) {
  SeedLocalList();
  const std::string zip = MakeZip(false);
  std::vector<std::string> calls;
  // What each call sees of a.txt: the in-flight mark must precede its replacement.
  auto previous = RecordJournal::UseDisk(std::make_unique<testing::RecordingDisk>([&](const std::string& call) {
    // The note is taken before the step happens, so it shows a.txt as that step finds it.
    calls.push_back(call + " (a.txt: " + testing::ReadText(data.path() / "a.txt") + ")");
  }));
  EXPECT_FALSE(Unpack(true, zip).has_value());

  // Files of a download batch: in flight at its start, finished one by one, the list at its end.
  Serve("c.txt", "c bytes");
  LoadFileInfo c = Record("c", "c.txt", testing::Md5Hex("c bytes"));
  // From here the steps of a download batch are called by hand, in the order the batch needs them.
  RecordJournal::MarkInFlight({c});
  ASSERT_TRUE(DownloadOne(c));
  // The download itself writes no finished mark; without this call the list would keep the
  // in-flight one.
  RecordJournal::MarkFinished(c);
  RecordJournal::Rewrite(true);
  RecordJournal::UseDisk(std::move(previous));

  // The durable mark comes while a.txt is still old, so a kill after it cannot leave an old record
  // for new bytes. File data is synced before the list that vouches for it, and the journal goes
  // last, since until then it is what a restart would need. The second five entries are the batch
  // for c.txt.
  EXPECT_EQ(calls, (std::vector<std::string>{"append durably (a.txt: old a)", "append (a.txt: new a)",
                                             "sync data (a.txt: new a)", "write list (a.txt: new a)",
                                             "remove journal (a.txt: new a)", "append durably (a.txt: new a)",
                                             "append (a.txt: new a)", "sync data (a.txt: new a)",
                                             "write list (a.txt: new a)", "remove journal (a.txt: new a)"}));
  EXPECT_EQ(LocalList().at("c").md5, c.md5);
}

// What a script and the lists take from a signed publish: the publisher's output is served, and
// the app holds its public key.
class SignedFetchTest : public ResUpdateTest {
 protected:
  void SetUp() override {
    ResUpdateTest::SetUp();
    // The version that signed statements are compared with; a statement for another one is
    // refused.
    ResourcesUtil::SERVER_RES_VERSION = "1.0.1";
    BuildSettings settings;
    settings.content_public_key = key.publicKey;
    BuildSettings::Use(settings);
    // The remembered sequence is shared by the process, so one seen in an earlier test must not
    // count against this publish.
    PublishSequence::Reset();
  }
  void TearDown() override {
    // Takes back the additions of this fixture first and then lets the base clear up its own.
    BuildSettings::Use(BuildSettings{});
    PublishSequence::Reset();
    ResourcesUtil::SERVER_RES_VERSION.clear();
    ResUpdateTest::TearDown();
  }

  void Publish(const std::string& version, std::optional<std::string> base) {
    PublishOptions options;
    options.contentFolder = source.path().string();
    options.version = version;
    // Publishes straight into the folder that the fixture's server reads, so the output is served
    // without a copy.
    options.outputFolder = content.path().string();
    options.replace = true;  // the fixture made the version folder
    // Without a base the hot fix would hold the whole version; with one it holds the difference.
    options.baseVersion = std::move(base);
    options.hotfix = true;
    options.versionZip = true;
    options.bundles = {{"extra", "ab/extra", 0}};
    options.signingKeyPem = key.privateKeyPem;
    Publisher::Run(options);
  }

  // 1.0.0, then 1.0.1 with one script changed.
  void PublishTwoVersions() {
    testing::WriteText(source.path() / "Lua/main.lua", "print('main')\n");
    testing::WriteText(source.path() / "Lua/net/socket.lua", "return {}\n");
    testing::WriteText(source.path() / "Config/game_text.txt", "[]");
    testing::WriteText(source.path() / "ab/extra/boss", std::string(64, 'b'));
    Publish("1.0.0", std::nullopt);
    // The one change between the versions, on which the hot-fix record count further down depends.
    testing::WriteText(source.path() / "Lua/main.lua", "print('main, fixed')\n");
    Publish("1.0.1", "1.0.0");
  }

  // What OnDownloadHotfix hands the script for a version: none when refused.
  std::optional<std::string> FetchVersionZip(const std::string& version) {
    std::optional<std::optional<std::string>> got;
    update.OnDownloadHotfix(host, version, nullptr, [&](const std::optional<std::string>& bytes) { got = bytes; });
    EXPECT_TRUE(engine::testing::RunFramesUntil([&] { return got.has_value(); }));
    // A refusal and a callback that did not come both end as none; the second has already failed
    // the EXPECT above.
    return got.value_or(std::nullopt);
  }

  FileInfoDictionary ListAt(const fs::path& file) {
    FileInfoDictionary records;
    JsonResTool::LoadPathFile(FileSourceType::Server, testing::ReadBytes(file), records);
    return records;
  }

  // Looks for the text anywhere in a collected error line, so what surrounds it may vary.
  bool Logged(const std::string& text) const {
    for (const auto& line : errors)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  testing::TempFolder source;
  // Uses the base fixture's content folder, which is constructed before the members of this class.
  const fs::path versionDir = content.path() / "android/1.0.1";
  // Made anew for each test; the public half goes into the settings and the private half to the
  // publisher.
  const ContentSignature::KeyPair key = ContentSignature::GenerateKeyPair();
};

TEST_F(SignedFetchTest, AScriptGetsTheWholeVersionZipOfASignedPublish) {
  PublishTwoVersions();
  const auto bytes = FetchVersionZip("1.0.1");
  ASSERT_TRUE(bytes.has_value()) << (errors.empty() ? "" : errors.back());
  EXPECT_EQ(*bytes, testing::ReadText(versionDir / "1.0.1.zip"));

  // Unpacked as a hot-fix zip is, it brings every file of the version and records each in the
  // local list, where the hot-fix zip of a later version holds only what changed.
  testing::WriteText(data.path() / "1.0.1.zip", *bytes);
  // Puts down a list without records, so whatever it holds afterwards came from the zip.
  testing::WriteBytes(
      data.path() / ResourcesUtil::ServerXmlFileName,
      JsonResTool::EncodeDocument({{"length", 0}, {JsonResTool::XmlNodeName, JsonResTool::Json::array()}}));
  bool unpacked = false;
  host->StartRoutine(ResUpdate::UnZipResource(data / "1.0.1.zip", data.dir(), data / ResourcesUtil::hotfixServerVersion,
                                              [&] { unpacked = true; }));
  ASSERT_TRUE(engine::testing::RunFramesUntil([&] { return unpacked; }));
  const FileInfoDictionary whole = ListAt(versionDir / ResourcesUtil::ServerXmlFileName);
  const FileInfoDictionary local = ListAt(data.path() / ResourcesUtil::ServerXmlFileName);
  EXPECT_EQ(whole.size(), 3u);  // the two scripts and the text; the bundle's file is in its own zip
  // Equal sizes, together with each published name being found below, mean that the two lists hold
  // the same set.
  ASSERT_EQ(local.size(), whole.size());
  for (const auto& [name, record] : whole) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(local.count(name));
    EXPECT_EQ(local.at(name).md5, record.md5);
    EXPECT_EQ(testing::ReadBytes(data.path() / ResUpdate::RelativePath(record)),
              testing::ReadBytes(versionDir / ResUpdate::RelativePath(record)));
  }
  // The contrast: the hot-fix zip of the same version holds the one script that changed.
  ZipHelper::UnZip((versionDir / "ZipHotFix/1.0.1.zip").string(), data / "hotfix");
  EXPECT_EQ(ListAt(data.path() / "hotfix" / ResourcesUtil::hotfixServerVersion).size(), 1u);
}

TEST_F(SignedFetchTest, AWholeVersionZipThatIsNotThePublishedOneIsRefused) {
  PublishTwoVersions();
  const fs::path zip = versionDir / "1.0.1.zip", sig = versionDir / "1.0.1.zip.sig";
  // The genuine pair is kept outside the served folder, because the cases overwrite or delete the
  // served files.
  fs::copy_file(zip, data.path() / "published.zip");
  fs::copy_file(sig, data.path() / "published.zip.sig");
  std::string tampered = testing::ReadText(zip);
  // Flips one bit in the middle. The length stays the same, so the digest is what has to notice
  // it.
  tampered[tampered.size() / 2] ^= 0x20;
  const fs::path older = content.path() / "android/1.0.0";
  const struct {
    const char* what;
    std::function<void()> serve;
    std::string line;
  } cases[] = {
      {"a byte changed", [&] { testing::WriteText(zip, tampered); },
       "its bytes are not the ones its signed statement names (sha256)"},
      {"another version's zip",
       [&] {
         // Zip and signature belong together and the key is right; only the version in the
         // statement gives it away.
         fs::copy_file(older / "1.0.0.zip", zip, fs::copy_options::overwrite_existing);
         fs::copy_file(older / "1.0.0.zip.sig", sig, fs::copy_options::overwrite_existing);
       },
       "it is signed for content version 1.0.0, not 1.0.1"},
      {"the server list in its place",
       [&] {
         // Here key, version and digest are right, and the role in the statement is what does not
         // fit.
         fs::copy_file(versionDir / "server-version.bytes", zip, fs::copy_options::overwrite_existing);
         fs::copy_file(versionDir / "server-version.bytes.sig", sig, fs::copy_options::overwrite_existing);
       },
       "it is signed as the server-list, not the version-zip"},
      {"no signature", [&] { fs::remove(sig); }, "its signature .sig is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::copy_file(data.path() / "published.zip", zip, fs::copy_options::overwrite_existing);
    fs::copy_file(data.path() / "published.zip.sig", sig, fs::copy_options::overwrite_existing);
    PublishSequence::Reset();
    // The restored pair must pass first, so the refusal that follows can only come from what the
    // case changed.
    ASSERT_TRUE(FetchVersionZip("1.0.1").has_value());
    c.serve();
    // Leaves just the lines of the refused fetch for the check on the wording.
    errors.clear();
    EXPECT_FALSE(FetchVersionZip("1.0.1").has_value());
    EXPECT_TRUE(Logged("refused " + ResourcesUtil::SERVER_RES_URL + "1.0.1.zip: " + c.line))
        << (errors.empty() ? "nothing logged" : errors.back());
  }
}

// A list may be tens of megabytes: waiting for its signature must not hold a second copy.
TEST_F(SignedFetchTest, ASignedListReachesItsReaderInTheBufferItArrivedIn) {
  // 4 MiB lie on the heap, outside any small-string storage, so moving the string keeps its
  // address.
  const std::string list(4 << 20, 'l');
  ListStatement statement;
  statement.role = ListRole::ServerList;
  statement.version = "1.0.1";
  statement.sequence = 1;
  statement.sha256 = engine::DigestHex(engine::DigestKind::Sha256,
                                       std::span(reinterpret_cast<const uint8_t*>(list.data()), list.size()));
  // Only the signature is put on the server; the list is handed to the callback by hand below.
  testing::WriteText(versionDir / "server-version.bytes.sig", statement.Signed(key.privateKeyPem));
  const std::string url = ResourcesUtil::SERVER_RES_URL + "server-version.bytes";
  std::optional<std::string> got;
  // Wraps the reader: the returned callable takes the arrived bytes, fetches the .sig for the url,
  // and passes the bytes on once it verifies.
  auto verified = SignedList::Verified<std::string>(host, url, ListRole::ServerList,
                                                    [&](std::optional<std::string> bytes) { got = std::move(bytes); });
  std::optional<std::string> arrived(list);
  // Taken before the move, because afterwards arrived no longer owns the buffer.
  const char* buffer = arrived->data();
  verified(std::move(arrived));
  ASSERT_TRUE(engine::testing::RunFramesUntil([&] { return got.has_value(); }))
      << (errors.empty() ? "not handed on" : errors.back());
  EXPECT_EQ(*got, list);
  // Equal addresses show that the bytes were moved at each step; a copy would own a new buffer
  // while this one was still alive.
  EXPECT_EQ(static_cast<const void*>(got->data()), static_cast<const void*>(buffer));
}

}  // namespace
}  // namespace sprout
