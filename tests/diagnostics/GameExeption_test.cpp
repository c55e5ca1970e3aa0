/*
 * Exercises a component that listens to the engine log, appends each distinct error or exception
 * to a file and, if reports are on, posts it to a server as JSON. The fixture gives every test its
 * own folder and a facts struct that the component reads through a callback, so a test steers it
 * by changing a field between two log calls. Replies and posts arrive while loop frames run. Tests
 * that expect requests therefore pump the loop until a local RecordingServer has them, then run
 * some frames more to catch extra ones.
 */
#include "diagnostics/GameExeption.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "RecordingServer.h"
#include "engine/AppPaths.h"
#include "engine/Device.h"
#include "engine/Loop.h"
#include "engine/MainThreadQueue.h"
#include "engine/Node.h"
#include "engine/RunFramesUntil.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;

// Encloses the time in a record: model, stars, time, stars, newline, error text.
const std::string kStars = "*************";
// Month, day and hour may have one digit, but minutes and seconds need two: 9:05:07 matches, 9:5:7
// does not.
const std::regex kTime(R"(\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d{2}:\d{2})");

class GameExeptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep runs that happen at the same time out of each other's folders.
    folder = fs::temp_directory_path() / ("sprout-exception-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "data");
    engine::AppPaths::Set((folder / "app").string(), (folder / "data").string(), (folder / "settings.json").string());
    engine::Log::Instance().SetStderr(false);
    engine::Device::Instance().Reset();
    // The test thread plays the main thread, whose frames drain the reports posted by others.
    engine::MainThreadQueue::Instance().BindToCurrentThread();
    auto& loop = engine::Loop::Instance();
    loop.Reset();
    loop.SetUncapped(true);
    facts = {};
    facts.channel = 10;
    facts.userName = "null";
    facts.apkId = "1.0.0";
    // A loopback port where no server is expected, so a test that wants its reports received must
    // set its own address.
    facts.reportUrl = "http://127.0.0.1:9/log/log.php";
    // The lambda returns the current value of the member, so later changes to facts take effect at
    // once. It holds this, which is why TearDown replaces it before the fixture is gone.
    GameExeption::SetGameFacts([this] { return facts; });
    capture = engine::Node::Create("boot")->AddComponent<GameExeption>();
  }
  void TearDown() override {
    engine::Loop::Instance().Reset();
    engine::Log::Instance().SetStderr(true);
    GameExeption::SetGameFacts(nullptr);
    fs::remove_all(folder);
  }

  std::string FileText() const {
    std::ifstream in(GameExeption::FilePath(), std::ios::binary);
    // A file that does not exist reads as an empty string, which the case with no expected records
    // relies on.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The file with every record's time replaced by "T", after checking its form.
  std::string FileWithoutTimes() const {
    std::string text = FileText();
    std::string out;
    size_t at = 0;
    // Takes star runs in pairs: the first opens a time, the next closes it, and the search goes on
    // behind the second. An error text that itself contained such a run would upset the pairing,
    // so test messages must not use one.
    for (size_t open; (open = text.find(kStars, at)) != std::string::npos;) {
      size_t close = text.find(kStars, open + kStars.size());
      EXPECT_NE(close, std::string::npos);
      std::string time = text.substr(open + kStars.size(), close - open - kStars.size());
      EXPECT_TRUE(std::regex_match(time, kTime)) << time;
      out += text.substr(at, open - at) + kStars + "T" + kStars;
      at = close + kStars.size();
    }
    // Adds what follows the last pair, which is the last record's error text, or the whole file if
    // there was no pair.
    return out + text.substr(at);
  }
  std::string Model() const { return engine::Device::Instance().DeviceModel(); }
  // The record ends in "\n\r", in this order, not in the usual "\r\n".
  std::string ExpectedRecord(const std::string& errorText) const {
    return Model() + kStars + "T" + kStars + "\n" + errorText + "\n\r";
  }

  // Runs frames until the server holds count requests, or a few seconds passed.
  static void FramesUntil(const testing::RecordingServer& server, size_t count) {
    // Whether the wait succeeded is not passed on, so callers must check the number of requests
    // themselves.
    engine::testing::RunFramesUntil([&] { return server.Received().size() >= count; }, std::chrono::seconds(10));
  }

  fs::path folder;
  GameExeption::GameFacts facts;
  // Points to a component on the "boot" node. A test that resets the loop has to fetch a new one.
  GameExeption* capture = nullptr;
};

TEST_F(GameExeptionTest, RecordsEachDistinctErrorOrExceptionOnce) {
  using engine::LogLevel;
  struct Entry {
    LogLevel level;
    const char* message;
    const char* stack;
  };
  // The records are the expected error texts in file order, each built as level name, colon,
  // message, newline, stack. With an empty stack the newline remains, as in "Error:[01:02][f 7]
  // x\n". Level, message and stack together decide what counts as a repeat. A full time and frame
  // prefix is ignored in that comparison but kept in the file, so "[f 7] download failed" and "[f
  // 1234] download failed" give one record, with the first prefix.
  struct Case {
    const char* name;
    std::vector<Entry> logged;
    std::vector<std::string> records;
  } cases[] = {
      {"plain lines, warnings and assertions are ignored",
       {{LogLevel::Info, "info", ""}, {LogLevel::Warning, "warn", ""}, {LogLevel::Assert, "assert", ""}},
       {}},
      {"same message, two types, two records",
       {{LogLevel::Error, "boom", "at A()"}, {LogLevel::Exception, "boom", "at A()"}},
       {"Error:boom\nat A()", "Exception:boom\nat A()"}},
      {"a repeat is recorded once", {{LogLevel::Error, "boom", "at A()"}, {LogLevel::Error, "boom", "at A()"}},
       {"Error:boom\nat A()"}},
      {"a framework error repeated at another time and frame is recorded once",
       {{LogLevel::Error, "[01:02:03.456][f 7] download failed", "at A()"},
        {LogLevel::Error, "[01:02:04.001][f 1234] download failed", "at A()"}},
       {"Error:[01:02:03.456][f 7] download failed\nat A()"}},
      {"a line that only looks prefixed keeps its whole text",
       {{LogLevel::Error, "[01:02][f 7] x", ""}, {LogLevel::Error, "[01:03][f 7] x", ""}},
       {"Error:[01:02][f 7] x\n", "Error:[01:03][f 7] x\n"}},
      {"another stack trace is another error",
       {{LogLevel::Error, "boom", "at A()"}, {LogLevel::Error, "boom", "at B()"}},
       {"Error:boom\nat A()", "Error:boom\nat B()"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty file and a new component. The old one remembers what it has
    // recorded and would swallow "boom" in the later cases.
    fs::remove(GameExeption::FilePath());
    engine::Loop::Instance().Reset();
    capture = engine::Node::Create("boot")->AddComponent<GameExeption>();
    // Writes to the engine log directly, so that the table can choose any level and stack.
    for (const auto& e : c.logged) engine::Log::Instance().Write(e.level, e.message, e.stack);
    std::string expected;
    for (const auto& r : c.records) expected += ExpectedRecord(r);
    EXPECT_EQ(FileWithoutTimes(), expected);
    EXPECT_EQ(capture->mErrorlog.size(), c.records.size());
  }
}

TEST_F(GameExeptionTest, AFileOverTheLimitIsStartedAfresh) {
  struct Case {
    uintmax_t existing;
    // The limit itself is still allowed: a file of exactly kMaxFileBytes is appended to, and one
    // byte more makes the next record replace it.
    bool kept;
  } cases[] = {{GameExeption::kMaxFileBytes, true}, {GameExeption::kMaxFileBytes + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.existing);
    { std::ofstream(GameExeption::FilePath(), std::ios::binary) << std::string(c.existing, 'x'); }
    // The same text is written in both cases, so a direct call is not subject to the once-only
    // rule for logged errors.
    capture->CreateExceptionFile("Error:full");
    std::string text = FileText();
    // Skips the old filler if it should have been kept. Otherwise the tail is the whole file, and
    // any leftover "x" would make the check on its start fail.
    std::string tail = text.substr(c.kept ? c.existing : 0);
    EXPECT_EQ(text.size() - tail.size(), c.kept ? c.existing : 0u);
    EXPECT_TRUE(tail.starts_with(Model() + kStars)) << tail.substr(0, 40);
    EXPECT_TRUE(tail.ends_with("\nError:full\n\r"));
  }
}

TEST_F(GameExeptionTest, NothingIsCapturedInTheEditor) {
  // Set after the component was created, so the flag has to be looked up when the error is logged.
  facts.editor = true;
  engine::LogError("boom", "at A()");
  EXPECT_FALSE(fs::exists(GameExeption::FilePath()));
  EXPECT_TRUE(capture->mErrorlog.empty());
}

TEST_F(GameExeptionTest, LowMemoryRecordDescribesTheDeviceAndTheHeap) {
  facts.editor = true;
  capture->OnLowMemory();
  EXPECT_FALSE(fs::exists(GameExeption::FilePath()));
  facts.editor = false;
  capture->OnLowMemory();
  const auto& device = engine::Device::Instance();
  std::string expected = device.DeviceModel() + kStars + "T" + kStars + "\ndevice : " + device.DeviceModel() + " " +
                         device.DeviceName() + " " + std::to_string(device.SystemMemorySize()) + "mb " +
                         std::to_string(device.ScreenWidth()) + "x" + std::to_string(device.ScreenHeight()) +
                         " \n error : N N N--> 内存不足引发。。。\n\n\n\n\r";
  // The three numbers before the arrow change from run to run, so they are replaced by "N N N"
  // before the comparison.
  std::string file = std::regex_replace(FileWithoutTimes(), std::regex(R"(\d+ \d+ \d+--> )"), "N N N--> ");
  EXPECT_EQ(file, expected);
}

TEST_F(GameExeptionTest, ReportReachesTheServerByteForByte) {
  testing::RecordingServer server(folder / "server");
  facts.reportUrl = server.Url("/log/log.php");
  facts.reportState = 1;
  facts.userId = 7;
  facts.userName = "玩家Zoë";
  facts.apkId = "1.2.0";

  // Quotes, a backslash, a newline, a tab and non-ASCII text each need their own escape in the
  // JSON body. The second, equal call must not lead to a second post.
  engine::LogError("加载失败 \"cfg\" \\ done", "at Loader.Load()\n\tat Main.Start()");
  engine::LogError("加载失败 \"cfg\" \\ done", "at Loader.Load()\n\tat Main.Start()");
  FramesUntil(server, 1);
  // Gives an unwanted second request time to arrive before the count is checked.
  for (int i = 0; i < 20; ++i) engine::Loop::Instance().RunFrame();

  auto received = server.Received();
  ASSERT_EQ(received.size(), 1u) << "one post per distinct error";
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/log/log.php");
  EXPECT_EQ(received[0].contentType, "application/json;charset=utf-8");

  std::string record = FileText();
  // Cuts out the time between the first two star runs of the file. The same record, with the same
  // time, is expected in error_info.
  std::string recordTime = record.substr(Model().size() + kStars.size(),
                                         record.find(kStars, Model().size() + kStars.size()) - Model().size() - kStars.size());
  // Parsed only to learn date_time, which can't be known beforehand. The comparison below uses the
  // raw text, because parsed JSON would hide a change in key order or escaping.
  auto sent = nlohmann::json::parse(received[0].body);
  std::string dateTime = sent["date_time"];
  EXPECT_TRUE(std::regex_match(dateTime, kTime)) << dateTime;
  const auto& device = engine::Device::Instance();
  std::string expected =
      R"({"header_type":"client_error","date_time":")" + dateTime + R"(","device_id":"null","device_model":")" +
      device.DeviceModel() + R"(","system_MemorySize":)" + std::to_string(device.SystemMemorySize()) +
      R"(,"channel":10,"user_id":7,"user_name":"\u73A9\u5BB6Zo\u00EB","apk_id":"1.2.0","error_info":")" +
      device.DeviceModel() + kStars + recordTime + kStars +
      R"(\nError:\u52A0\u8F7D\u5931\u8D25 \"cfg\" \\ done\nat Loader.Load()\n\tat Main.Start()\n\r"})";
  EXPECT_EQ(received[0].body, expected);

  // A different error after the first post must still go out, as the second request.
  engine::LogException("another", "at X()");
  FramesUntil(server, 2);
  EXPECT_EQ(server.Received().size(), 2u);
}

TEST_F(GameExeptionTest, UnreportedErrorsStayInTheFileOnly) {
  testing::RecordingServer server(folder / "server");
  facts.reportUrl = server.Url("/log/log.php");
  // Matched as a part of the message: the error below only contains the fragment and is still held
  // back.
  capture->unReportMsg = {"no-report-fragment"};

  // The state counts at the moment of logging. Turning reports on afterwards does not send this
  // earlier error.
  facts.reportState = 0;
  engine::LogError("while reports are off");
  facts.reportState = 1;
  engine::LogError("carries no-report-fragment inside");
  engine::LogError("the one to send");
  // The one error to send is logged last, so the extra frames after this wait are what would
  // reveal the other two.
  FramesUntil(server, 1);
  for (int i = 0; i < 20; ++i) engine::Loop::Instance().RunFrame();

  auto received = server.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_NE(received[0].body.find("the one to send"), std::string::npos);
  std::string file = FileText();
  EXPECT_NE(file.find("while reports are off"), std::string::npos);
  EXPECT_NE(file.find("no-report-fragment"), std::string::npos);
}

TEST_F(GameExeptionTest, PostCallbacksReceiveTheReplyOrTheError) {
  testing::RecordingServer server(folder / "server");
  std::string reply, failure;
  facts.reportUrl = server.Url("/log/log.php");
  capture->PostHttpBytes("{}", [&](const std::string& body) { reply = body; }, nullptr);
  // The address is changed before any frame has run, yet the first post must still reach the
  // server. PostHttpBytes therefore has to take the address when it is called.
  facts.reportUrl = "http://127.0.0.1:9/refused";
  capture->PostHttpBytes("{}", nullptr, [&](const std::string& error) { failure = error; });
  engine::testing::RunFramesUntil([&] { return !reply.empty() && !failure.empty(); }, std::chrono::seconds(10));
  EXPECT_EQ(reply, "ok");
  EXPECT_FALSE(failure.empty());
}

TEST_F(GameExeptionTest, ErrorsFromWorkerThreadsAreRecordedOnceAndPostedFromTheMainThread) {
  testing::RecordingServer server(folder / "server");
  facts.reportUrl = server.Url("/log/log.php");
  facts.reportState = 1;
  // Four workers log 20 times two lines each, 160 in all. Only 5 are distinct: the shared failure
  // and one per worker.
  constexpr int kWorkers = 4;
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i)
    workers.emplace_back([i] {
      for (int repeat = 0; repeat < 20; ++repeat) {
        engine::LogError("shared failure", "at Worker()");
        engine::LogError("failure of worker " + std::to_string(i), "at Worker()");
      }
    });
  // The main thread keeps running frames (and draining posted reports) while the workers log.
  for (int frame = 0; frame < 50; ++frame) engine::Loop::Instance().RunFrame();
  // The 50 frames may end before the workers do, so they are joined before anything is counted.
  for (auto& worker : workers) worker.join();

  FramesUntil(server, kWorkers + 1);
  for (int i = 0; i < 20; ++i) engine::Loop::Instance().RunFrame();
  EXPECT_EQ(server.Received().size(), size_t(kWorkers + 1));
  std::string file = FileWithoutTimes();
  std::string expectedShared = ExpectedRecord("Error:shared failure\nat Worker()");
  size_t records = 0;
  // Only the first star run of a record directly follows the model, so each record counts once.
  for (size_t at = 0; (at = file.find(Model() + kStars, at)) != std::string::npos; at += kStars.size()) ++records;
  EXPECT_EQ(records, size_t(kWorkers + 1));
  EXPECT_NE(file.find(expectedShared), std::string::npos);
  // The first and the last match are at the same place only if there is a single one.
  EXPECT_EQ(file.find(expectedShared), file.rfind(expectedShared)) << "the shared failure is recorded once";
}

}  // namespace
}  // namespace sprout
