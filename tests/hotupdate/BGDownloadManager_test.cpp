#include "hotupdate/BGDownloadManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "RecordingDisk.h"
#include "RecordingFilesListener.h"
#include "StaticServer.h"
#include "TestSupport.h"
#include "core/BuildSettings.h"
#include "core/ResourcesUtil.h"
#include "core/TestBoot.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/MainThreadQueue.h"
#include "engine/Md5Hex.h"
#include "engine/Node.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/RecordJournal.h"
#include "hotupdate/ResUpdate.h"
#include "hotupdate/ZipHelper.h"
#include "hotupdate/hotupdate_lua.h"
#include "lua/GlobalText.h"
#include "lua/State.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Cuts down to whole milliseconds. The steady clock keeps the measured spans free of system time
// changes.
long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// A data folder, nginx serving the content folder, a release-build boot component, the loader,
// and the test thread as the main thread (it drains the queue itself; no frames run).
class BGDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Loop::Instance().Reset();
    engine::MainThreadQueue::Instance().BindToCurrentThread();
    engine::Log::Instance().SetStderr(false);
    logListener = engine::Log::Instance().AddListener(
        [this](const std::string& m, const std::string&, engine::LogLevel) {
          std::lock_guard lock(logMutex);
          logLines.push_back(m);
        });
    ResourcesUtil::LOCAL_RES_PATH = data.dir();
    ResourcesUtil::SERVER_RES_URL = server.BaseUrl();
    JsonResTool::jsonData.reset();
    auto* node = engine::Node::Create("root");
    main = node->AddComponent<testing::TestBoot>();
    main->projectType = EProjectType::Release;
    loader = std::make_unique<testing::RecordingFilesListener>();
    ResUpdate::Single().m_ZipDownloadList.clear();
    bg.Init();
  }
  void TearDown() override {
    bg.OnAbort();
    engine::MainThreadQueue::Instance().Drain();
    engine::Loop::Instance().Reset();
    engine::Log::Instance().RemoveListener(logListener);
    engine::Log::Instance().SetStderr(true);
    JsonResTool::jsonData.reset();
  }

  // A bundle zip on the server holding one file of `bytes` bytes under ab/<name>/, listed with
  // its exact size.
  ZipFileInfo Bundle(const std::string& name, int32_t level, size_t bytes = 4096) {
    testing::TempFolder source;
    // Pseudo-random bytes do not compress, so the zip is a little larger than the file.
    std::string body(bytes, '\0');
    uint32_t state = 2463534242u + uint32_t(name.size());
    for (auto& byte : body) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      byte = char(state);
    }
    testing::WriteText(source.path() / name / "asset.bin", body);
    // The zip's own list records the file's real MD5: unpacked files are checked against it.
    const std::string md5 = testing::Md5Hex(body);
    LoadFileInfo record{"ab/" + name + "/asset", "asset.bin", md5, FileSourceType::Downloaded, float(bytes) / 1024, 0, 0};
    JsonResTool::Json doc = {{"length", 1}, {"node", JsonResTool::Json::array({JsonResTool::RecordObject(record)})}};
    testing::WriteBytes(source.path() / ResourcesUtil::ZiploadVersion, JsonResTool::EncodeDocument(doc));
    const std::string zip = content / ("ZipBundle/" + name + ".zip");
    fs::create_directories(fs::path(zip).parent_path());
    EXPECT_TRUE(ZipHelper::ZipDirectory(source.path().string(), zip));
    ZipFileInfo info{name, "ZipBundle/" + name, double(fs::file_size(zip)), level, false, ""};
    ResUpdate::Single().m_ZipDownloadList.push_back(info);
    return info;
  }
  std::string ServedZip(const ZipFileInfo& info) { return content / (info.fullName + ".zip"); }
  std::string LocalZip(const ZipFileInfo& info) { return data / (info.name + ".zip"); }
  bool Merged(const ZipFileInfo& info) { return loader->LocalFilesDic()->count("ab/" + info.name + "/asset") > 0; }

  // Drains the main-thread queue until `done` holds; false when it did not within the time.
  bool PumpUntil(const std::function<bool()>& done, milliseconds limit = milliseconds(15000)) {
    const auto start = Clock::now();
    while (!done()) {
      engine::MainThreadQueue::Instance().Drain();
      if (Clock::now() - start > limit) return false;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
  }
  // Under `bytes` a second over one second is too slow (the test puts the defaults back).
  static void UseLowSpeedRule(uint64_t bytes) {
    BuildSettings settings;
    settings.low_speed_bytes = bytes;
    settings.low_speed_seconds = 1;
    BuildSettings::Use(settings);
  }
  bool Logged(const std::string& part) {
    std::lock_guard lock(logMutex);
    for (const auto& line : logLines)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // The request paths nginx answered, in order.
  std::vector<std::string> Requested() {
    std::vector<std::string> paths;
    for (const auto& line : server.AccessLog()) paths.push_back(line.substr(0, line.find(' ')));
    return paths;
  }

  testing::TempFolder data, content;
  testing::StaticServer server{content.path().string()};
  Boot* main = nullptr;
  std::unique_ptr<testing::RecordingFilesListener> loader;
  BGDownloadManager& bg = BGDownloadManager::Single();
  std::mutex logMutex;
  std::vector<std::string> logLines;  // written by the worker too
  int logListener = 0;
};

TEST_F(BGDownloadTest, SetUpIsReleaseOnlyAndStopsAtOnceWithNothingListed) {
  Bundle("a", 0);
  main->projectType = EProjectType::Develop;
  bg.OnInitDownload();
  EXPECT_TRUE(bg.DownloadQueue().empty());

  main->projectType = EProjectType::Release;
  ResUpdate::Single().m_ZipDownloadList.clear();
  // This call starts the worker, even with nothing to fetch. The OnInitDownload below then finds
  // an empty list and ends it.
  bg.OnLimitSpeed(false, 0, 0);
  ASSERT_TRUE(bg.GetThreadRun());
  bg.OnInitDownload();
  EXPECT_FALSE(bg.GetThreadRun());
}

TEST_F(BGDownloadTest, FetchesInLevelOrderUnpacksMergesAndStopsItself) {
  // Listed as levels 2, 0 and 1, so list order and level order differ and the request log can show
  // which one was used.
  const auto c = Bundle("c", 2), a = Bundle("a", 0), b = Bundle("b", 1);
  // The local list that the merges extend (the first start writes it).
  JsonResTool::BuildPathFile(data / "server-version.bytes",
                             LoadFileInfo{"Lua/main", "main.lua", std::string(32, 'B'), FileSourceType::Downloaded, 1, 0, 0});
  bg.OnInitDownload();
  bg.OnLimitSpeed(false, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !bg.GetThreadRun(); }));

  EXPECT_EQ(Requested(), (std::vector<std::string>{"/ZipBundle/a.zip", "/ZipBundle/b.zip", "/ZipBundle/c.zip"}));
  for (const auto& info : {a, b, c}) {
    EXPECT_TRUE(Merged(info)) << info.name;
    EXPECT_TRUE(fs::exists(data.path() / "ab" / info.name / "asset.bin")) << info.name;
    EXPECT_FALSE(fs::exists(LocalZip(info))) << info.name;
  }
  FileInfoDictionary listed;
  JsonResTool::LoadPathFile(FileSourceType::Downloaded, testing::ReadBytes(data / "server-version.bytes"), listed);
  EXPECT_EQ(listed.count("ab/c/asset"), 1u);
  // The entry written beforehand is still there, so merging extends the stored list instead of
  // replacing it.
  EXPECT_EQ(listed.count("Lua/main"), 1u);
  // The list inside the zip is needed only for the merge and must not stay among the unpacked
  // bundles.
  EXPECT_FALSE(fs::exists(data.path() / "ab" / ResourcesUtil::ZiploadVersion));
}

// Every time the running count reaches readByte, the next read waits out the pause; readByte 0
// pauses before every read after the first.
TEST_F(BGDownloadTest, AZipNameThatNeedsEscapesIsFetchedAsOneSegment) {
  const auto odd = Bundle("武器 #1", 0);
  bg.OnInitDownload();
  bg.OnLimitSpeed(false, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !bg.GetThreadRun(); }));
  // One request, answered with the zip: unescaped, '#' would cut the name
  // short.
  const auto log = server.AccessLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find(".zip 200 "), std::string::npos) << log[0];
  EXPECT_TRUE(Merged(odd));
  EXPECT_TRUE(fs::exists(data.path() / "ab" / odd.name / "asset.bin"));
}

// Every time the running count reaches readByte, the next read waits out the pause; readByte 0
// pauses before every read after the first.
TEST_F(BGDownloadTest, SpeedLimitPausesAfterEachReadByteCount) {
  // The first case is 161072 bytes, which passes 65536 twice, so two pauses take at least 2000 ms.
  // The second is 12288 bytes plus the zip's own overhead. In reads of at most 2048 bytes that
  // leaves six or more after the first one, at least 600 ms.
  struct Case {
    int32_t readByte, milliSecond;
    size_t zipAtLeast;
    long long pauses;
  } cases[] = {
      {65536, 1000, 2 * 65536 + 30000, 2},
      {0, 100, 6 * 2048, 6},
  };
  int n = 0;
  for (const auto& c : cases) {
    ResUpdate::Single().m_ZipDownloadList.clear();
    // The number gives each case its own name, because the merge of the previous case is still in
    // the loader and would satisfy the wait at once.
    const auto info = Bundle("limit" + std::to_string(n++), 0, c.zipAtLeast);
    ASSERT_GE(info.size, double(c.zipAtLeast));
    bg.OnInitDownload();
    // Taken before the worker starts, so that no pause is missed.
    const auto start = Clock::now();
    bg.OnLimitSpeed(true, c.milliSecond, c.readByte);
    ASSERT_TRUE(PumpUntil([&] { return Merged(info); }));
    const long long took = MillisecondsSince(start);
    // Only a lower bound is checked, as a slow machine may take any time longer.
    EXPECT_GE(took, c.pauses * c.milliSecond) << "readByte " << c.readByte;
    // One request, sent whole: the pauses are the client's own.
    const auto log = server.AccessLog();
    ASSERT_FALSE(log.empty());
    // The spaces around the size keep it from matching part of a longer number.
    EXPECT_NE(log.back().find("/" + info.fullName + ".zip 200 " + std::to_string(int64_t(info.size)) + " "),
              std::string::npos)
        << log.back();
    // The worker of this case has to end before the next case sets up its queue.
    ASSERT_TRUE(PumpUntil([&] { return !bg.GetThreadRun(); }));
  }
}

TEST_F(BGDownloadTest, PauseLetsTheRunningDownloadFinishAndHoldsTheNext) {
  const auto first = Bundle("first", 0, 200000), second = Bundle("second", 1);
  bg.OnInitDownload();
  // 200000 bytes pass 65536 three times, so the transfer lasts at least 600 ms and the pause below
  // arrives while it is running.
  bg.OnLimitSpeed(true, 200, 65536);
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(LocalZip(first)); }));
  bg.OnPauseDownload(true);
  ASSERT_TRUE(PumpUntil([&] { return Merged(first); }));
  // Gives the worker time to begin the second bundle if the pause did not hold it.
  std::this_thread::sleep_for(milliseconds(800));
  engine::MainThreadQueue::Instance().Drain();
  EXPECT_EQ(Requested(), std::vector<std::string>{"/ZipBundle/first.zip"});
  // Pausing holds the queue but keeps the thread alive, so lifting the pause is enough to go on.
  EXPECT_TRUE(bg.GetThreadRun());

  bg.OnPauseDownload(false);
  ASSERT_TRUE(PumpUntil([&] { return Merged(second); }));
}

TEST_F(BGDownloadTest, AbortMidTransferJoinsTheWorkerAtOnce) {
  const auto big = Bundle("big", 0, 400000);
  bg.OnInitDownload();
  bg.OnLimitSpeed(true, 1000, 65536);  // about six seconds for the whole zip
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(LocalZip(big)); }));
  // Lets the transfer get under way, so that the abort meets a worker that is busy or waiting out
  // a speed pause.
  std::this_thread::sleep_for(milliseconds(200));
  const auto start = Clock::now();
  bg.OnAbort();
  // The bound is far below the six pauses of one second each that the rest of the zip would need.
  EXPECT_LT(MillisecondsSince(start), 1000);
  EXPECT_FALSE(bg.GetThreadRun());
  // Runs whatever was posted before the worker ended, to show that no merge was among it.
  engine::MainThreadQueue::Instance().Drain();
  EXPECT_FALSE(Merged(big));
  EXPECT_TRUE(bg.UnZipQueue().empty());
  ASSERT_EQ(bg.DownloadQueue().size(), 1u);  // tried again from the beginning when restarted
}

TEST_F(BGDownloadTest, RequestedBundleGoesFirstAndItsActionRunsOnTheMainThreadAfterTheMerge) {
  // The first bundle is large enough for two pauses of 300 ms, which leaves time to place the
  // requests while it is still being fetched.
  const auto a = Bundle("a", 0, 150000), b = Bundle("b", 1), c = Bundle("c", 2);
  bg.OnInitDownload();
  bg.OnLimitSpeed(true, 300, 65536);
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(LocalZip(a)); }));
  int calls = 0;
  bool mergedFirst = false;
  std::thread::id ranOn;
  // Asking for the same bundle again replaces the action. This one throws, so running it could not
  // go unnoticed.
  bg.OnInsertFileInfo({c}, [&] { throw std::logic_error("replaced action ran"); });
  bg.OnInsertFileInfo({c}, [&] {
    ++calls;
    ranOn = std::this_thread::get_id();
    mergedFirst = Merged(c);
  });
  EXPECT_TRUE(bg.OnCheckLoadFileInfo("c"));
  // True because this bundle is the only one awaited.
  EXPECT_TRUE(bg.OnCurLoadComplete(c));
  // Called again on a running worker, this only lifts the limit so that the test need not wait out
  // the pauses.
  bg.OnLimitSpeed(false, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !bg.GetThreadRun(); }));

  // The running download is not interrupted. The requested level 2 bundle then goes ahead of the
  // level 1 bundle.
  EXPECT_EQ(Requested(), (std::vector<std::string>{"/ZipBundle/a.zip", "/ZipBundle/c.zip", "/ZipBundle/b.zip"}));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(mergedFirst);
  EXPECT_FALSE(bg.OnCheckLoadFileInfo("c"));
}

TEST_F(BGDownloadTest, RequestListsTrackNamesNotEntries) {
  ZipFileInfo x{"x", "ZipBundle/x", 1, 0, false, ""}, y{"y", "ZipBundle/y", 1, 0, false, ""};
  EXPECT_TRUE(bg.OnDeleteFileInfo("nothing"));  // nothing awaited
  // Three entries but two names, so the repeated one counts once among the awaited bundles.
  bg.OnInsertFileInfo({x, y, x}, nullptr);
  EXPECT_FALSE(bg.OnCurLoadComplete(x));  // two pending, even though one is x
  // The result tells whether nothing is awaited any more: false while y is left, true once y goes
  // as well.
  EXPECT_FALSE(bg.OnDeleteFileInfo("x"));
  EXPECT_TRUE(bg.OnDeleteFileInfo("y"));
  // Moving the requests to the head empties them; the finished entry is not queued again.
  bg.OnFirstFileInfo(y, {});
  EXPECT_FALSE(bg.OnCheckLoadFileInfo("x"));
  ASSERT_EQ(bg.DownloadQueue().size(), 1u);
  // The entries are kept apart from the names. So x still moves to the queue, and only once,
  // although its name was deleted above.
  EXPECT_EQ(bg.DownloadQueue().front().name, "x");
  EXPECT_TRUE(bg.OnCheckZipBundle("any", 3));
}

TEST_F(BGDownloadTest, ScriptsReachTheSharedInstanceWithTheirOwnEntriesAndCallbacks) {
  lua::State state;
  state.OpenStandardLibraries();
  RegisterHotupdateLua(state.L());
  // The results are left as globals so that the C++ side can read them by name. The blank entry
  // passed to OnFirstFileInfo matches no request, so "x" moves to the download queue.
  ASSERT_TRUE(state.DoString(R"(
    local bg = Singleton_BGDownloadManager.Single
    local wanted = ZipFileInfo()
    wanted.name = "x"
    wanted.fullName = "ZipBundle/x"
    bg:OnInsertFileInfo({ wanted }, function() end)
    requested = bg:OnCheckLoadFileInfo("x") and bg:OnCurLoadComplete(wanted)
    bg:OnFirstFileInfo(ZipFileInfo(), nil)
    queuedFirst = bg:OnCheckLoadFileInfo("x")
    running = bg:GetThreadRun()
    zipBundle = bg:OnCheckZipBundle("x", 1)
  )"));
  EXPECT_EQ(lua::testing::GlobalText(state.L(), "requested"), "true");
  EXPECT_EQ(lua::testing::GlobalText(state.L(), "queuedFirst"), "false");
  EXPECT_EQ(lua::testing::GlobalText(state.L(), "running"), "false");
  EXPECT_EQ(lua::testing::GlobalText(state.L(), "zipBundle"), "true");
  ASSERT_EQ(bg.DownloadQueue().size(), 1u);
  // Read through the C++ reference, which shows that the script worked on the same instance and
  // that its entry arrived with its fields.
  EXPECT_EQ(bg.DownloadQueue().front().fullName, "ZipBundle/x");
}

TEST_F(BGDownloadTest, CompleteZipOnDiskIsUnpackedWithoutARequestAndAWrongLengthIsFetched) {
  const auto kept = Bundle("kept", 0), stale = Bundle("stale", 1);
  fs::copy_file(ServedZip(kept), LocalZip(kept));
  testing::WriteText(LocalZip(stale), "left from an older list");
  bg.OnInitDownload();
  // Sorting happens already in OnInitDownload, by comparing file lengths, before any worker runs.
  EXPECT_EQ(bg.UnZipQueue().size(), 1u);
  EXPECT_EQ(bg.DownloadQueue().size(), 1u);
  bg.OnLimitSpeed(false, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !bg.GetThreadRun(); }));
  EXPECT_TRUE(Merged(kept));
  EXPECT_TRUE(Merged(stale));
  EXPECT_EQ(Requested(), std::vector<std::string>{"/ZipBundle/stale.zip"});
}

// A transfer that ends before the listed size is a failed download, retried, never unpacked.
TEST_F(BGDownloadTest, ShortZipIsFetchedAgainNotUnpacked) {
  const auto info = Bundle("short", 0);
  const auto whole = testing::ReadBytes(ServedZip(info));
  // The server answers with a complete but smaller file, so the request itself succeeds and only
  // the listed size reveals the shortfall.
  testing::WriteBytes(ServedZip(info), std::vector<uint8_t>(whole.begin(), whole.end() - 100));
  bg.OnInitDownload();
  bg.OnLimitSpeed(false, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return Requested().size() == 1; }));
  // Time in which a mistaken unpack would have shown itself before the checks below.
  std::this_thread::sleep_for(milliseconds(500));
  engine::MainThreadQueue::Instance().Drain();
  EXPECT_TRUE(Logged("ended after " + std::to_string(whole.size() - 100) + " of " + std::to_string(whole.size())));
  // The partial file waits for the retry; an unpack would have deleted it.
  ASSERT_TRUE(fs::exists(LocalZip(info)));
  EXPECT_EQ(fs::file_size(LocalZip(info)), whole.size() - 100);
  EXPECT_FALSE(Merged(info));
  EXPECT_TRUE(bg.UnZipQueue().empty());
  EXPECT_FALSE(fs::exists(data.path() / "ab" / "short"));

  // The worker retries by itself. The 15 second limit of the wait leaves room for its delay.
  testing::WriteBytes(ServedZip(info), whole);
  ASSERT_TRUE(PumpUntil([&] { return Merged(info); }));
  EXPECT_EQ(Requested().size(), 2u);
}

// The merge's disk steps (the wait for the unpacked bytes included) never hold up a frame, and a
// zip's records reach the journal before the next zip unpacks.
TEST_F(BGDownloadTest, TheMergesDiskStepsRunOffTheMainThreadInUnpackOrder) {
  const auto a = Bundle("a", 0), b = Bundle("b", 1);
  JsonResTool::BuildPathFile(data / "server-version.bytes", LoadFileInfo{"Lua/main", "main.lua", std::string(32, 'B'),
                                                                         FileSourceType::Downloaded, 1, 0, 0});
  std::mutex notesMutex;
  std::vector<std::string> notes;
  const auto mainThread = std::this_thread::get_id();
  auto previous = RecordJournal::UseDisk(std::make_unique<testing::RecordingDisk>([&](const std::string& step) {
    std::string note = step + (std::this_thread::get_id() == mainThread ? " on the main thread" : "");
    if (step == "append" || step == "write list") {
      for (const auto& info : {a, b})
        if (fs::exists(data.path() / "ab" / info.name / "asset.bin")) note += " " + info.name;
    }
    std::lock_guard lock(notesMutex);
    notes.push_back(note);
  }));
  bg.OnInitDownload();
  bg.OnLimitSpeed(false, 0, 0);
  const bool stopped = PumpUntil([&] { return !bg.GetThreadRun(); });
  RecordJournal::UseDisk(std::move(previous));
  ASSERT_TRUE(stopped);
  EXPECT_TRUE(Merged(a));
  EXPECT_TRUE(Merged(b));
  // Each zip's records are journalled before the next zip unpacks; the list takes them once.
  const std::vector<std::string> expected = {"append a", "append a b", "sync data", "write list a b", "remove journal"};
  std::lock_guard lock(notesMutex);
  EXPECT_EQ(notes, expected);
}

// nginx sends a few hundred bytes a second, never pausing long enough to be a
// stall: the download fails as too slow and waits first in the queue for its retry.
TEST_F(BGDownloadTest, ATrickledZipFailsUnderTheLowSpeedRule) {
  const auto info = Bundle("slow", 0, 20000);
  testing::StaticServer trickling(content.path().string(),
                                  "    location /ZipBundle/ { limit_rate 300; limit_rate_after 1000; }\n");
  ResourcesUtil::SERVER_RES_URL = trickling.BaseUrl();
  UseLowSpeedRule(1024);
  bg.OnInitDownload();
  const auto start = Clock::now();
  bg.OnLimitSpeed(false, 0, 0);
  const bool failed =
      PumpUntil([&] { return Logged("Too slow: under 1024 bytes a second for 1 s"); }, milliseconds(6000));
  const long long took = MillisecondsSince(start);
  bg.OnAbort();
  BuildSettings::Use(BuildSettings{});
  ASSERT_TRUE(failed);
  EXPECT_LT(took, 3000);
  EXPECT_FALSE(Merged(info));
  EXPECT_TRUE(bg.UnZipQueue().empty());
  EXPECT_EQ(bg.DownloadQueue(), std::vector<ZipFileInfo>{info});
}

// The speed limit's pauses are the client's own: a zip read at 10 KiB a second
// from a fast server is not too slow under a rule of 100 000 bytes a second.
TEST_F(BGDownloadTest, TheSpeedLimitsOwnPausesDoNotCountAsTooSlow) {
  const auto info = Bundle("throttled", 0, 20000);
  UseLowSpeedRule(100000);
  bg.OnInitDownload();
  const auto start = Clock::now();
  bg.OnLimitSpeed(true, 200, 2048);
  const bool merged = PumpUntil([&] { return Merged(info); });
  const long long took = MillisecondsSince(start);
  bg.OnAbort();
  BuildSettings::Use(BuildSettings{});
  ASSERT_TRUE(merged);
  EXPECT_GE(took, 1500);
  EXPECT_FALSE(Logged("Too slow"));
  EXPECT_EQ(Requested().size(), 1u);
}

// A zip of the right length that does not unpack merges nothing and is downloaded again.
TEST_F(BGDownloadTest, ZipThatFailsToUnpackMergesNothingAndIsFetchedAgain) {
  const auto info = Bundle("broken", 0);
  const auto whole = testing::ReadBytes(ServedZip(info));
  // The length is right, so the size check passes and the failure comes only when the zip is
  // opened.
  testing::WriteBytes(ServedZip(info), std::vector<uint8_t>(whole.size(), 'x'));
  bg.OnInitDownload();
  bg.OnLimitSpeed(false, 0, 0);
  // The zip is gone once its unpack has been dealt with (a retry would delete it only after 5 s).
  ASSERT_TRUE(PumpUntil([&] { return Requested().size() == 1 && !fs::exists(LocalZip(info)); }));
  engine::MainThreadQueue::Instance().Drain();
  EXPECT_FALSE(Merged(info));
  EXPECT_FALSE(fs::exists(LocalZip(info)));
  // This list file is written by a merge, so its absence shows that none took place.
  EXPECT_FALSE(fs::exists(data / "server-version.bytes"));
  // The bundle is still outstanding, so the worker must not stop itself.
  EXPECT_TRUE(bg.GetThreadRun());

  testing::WriteBytes(ServedZip(info), whole);
  ASSERT_TRUE(PumpUntil([&] { return Merged(info); }));
  EXPECT_EQ(Requested().size(), 2u);
}

// A zip of the listed size that is not the listed zip (another bundle served
// in its place) is refused before unpacking, whether fetched now or left by an
// earlier run, and fetched again.
TEST_F(BGDownloadTest, ZipWithAnotherMd5IsNeverUnpacked) {
  auto& listed = ResUpdate::Single().m_ZipDownloadList;
  const auto info = Bundle("a", 0);
  const auto genuine = testing::ReadBytes(ServedZip(info));
  listed.back().md5 = testing::Md5Hex(std::string(genuine.begin(), genuine.end()));
  // Same-length name, same body: a zip of exactly the same size.
  const auto other = Bundle("b", 0);
  listed.pop_back();
  const auto swapped = testing::ReadBytes(ServedZip(other));
  ASSERT_EQ(swapped.size(), genuine.size());
  testing::WriteBytes(ServedZip(info), swapped);
  testing::WriteBytes(LocalZip(info), swapped);

  bg.OnInitDownload();
  EXPECT_TRUE(bg.UnZipQueue().empty());
  bg.OnLimitSpeed(false, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return Logged("not the zip its list names"); }));
  engine::MainThreadQueue::Instance().Drain();
  EXPECT_TRUE(Logged("differs from the listed"));
  EXPECT_FALSE(Merged(other));
  EXPECT_FALSE(fs::exists(data.path() / "ab" / "b"));

  testing::WriteBytes(ServedZip(info), genuine);
  ASSERT_TRUE(PumpUntil([&] { return Merged(info); }));
  EXPECT_FALSE(Merged(other));
  EXPECT_EQ(Requested().size(), 2u);
}

}  // namespace
}  // namespace sprout
