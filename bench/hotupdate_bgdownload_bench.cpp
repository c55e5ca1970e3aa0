// 50 bundle zips of 10 MiB (500 MiB) from nginx on loopback: the background downloader, unthrottled,
// fetching, checking, unpacking and recording them while the main thread runs paced frames, against
// one curl process fetching the same files one after the other. Prints the time to the last zip
// fetched and checked (what curl does) and to the last one recorded, their ratios to curl, and the
// main thread's frame times idle and while the downloader runs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestServers.h"
#include "boot/Main.h"
#include "core/ResourcesUtil.h"
#include "engine/Digest.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/MainThreadQueue.h"
#include "engine/Node.h"
#include "hotupdate/BGDownloadManager.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ResUpdate.h"
#include "hotupdate/ZipHelper.h"
#include "resources/LoaderManager.h"

namespace {

using namespace sprout;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kZips = 50;
constexpr size_t kZipBytes = 10 * 1024 * 1024;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "hotupdate_bgdownload_bench: %s\n", why.c_str());
  std::exit(1);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One bundle zip of pseudo-random bytes (they do not compress), served under 50 names.
double PublishZips(const fs::path& scratch, const fs::path& www) {
  const fs::path source = scratch / "bundle";
  fs::create_directories(source / "big");
  std::string body(kZipBytes, '\0');
  uint64_t state = 88172645463325252ull;
  for (auto& byte : body) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = char(state);
  }
  std::ofstream(source / "big/asset.bin", std::ios::binary) << body;
  // The zip's own list records the file's real MD5, so every merge records it as in the game.
  LoadFileInfo record{"ab/big/asset",
                      "asset.bin",
                      engine::DigestHex(engine::DigestKind::Md5, body, engine::HexCase::Upper),
                      FileSourceType::Downloaded,
                      float(kZipBytes) / 1024,
                      0,
                      0};
  JsonResTool::Json doc = {{"length", 1}, {"node", JsonResTool::Json::array({JsonResTool::RecordObject(record)})}};
  const auto list = JsonResTool::EncodeDocument(doc);
  std::ofstream(source / ResourcesUtil::ZiploadVersion, std::ios::binary)
      .write(reinterpret_cast<const char*>(list.data()), std::streamsize(list.size()));
  fs::create_directories(www / "ZipBundle");
  const fs::path first = www / "ZipBundle/b0.zip";
  if (!ZipHelper::ZipDirectory(source.string(), first.string())) Fail("cannot pack the bundle");
  for (int i = 1; i < kZips; ++i) fs::copy_file(first, www / ("ZipBundle/b" + std::to_string(i) + ".zip"));
  return double(fs::file_size(first));
}

// The main thread as the game runs it: frames paced at 60 a second, each doing a fixed piece of
// work besides the loop's own. A frame's time is its work, not the pacing sleep after it.
class PacedFrames {
 public:
  double Run(engine::Loop& loop) {
    next_ += kFrame;
    const auto start = Clock::now();
    loop.RunFrames(1);
    FixedWork();
    const double ms = Seconds(Clock::now() - start) * 1e3;
    const auto now = Clock::now();
    if (next_ < now) next_ = now;
    std::this_thread::sleep_until(next_);
    return ms;
  }

 private:
  static constexpr auto kFrame = std::chrono::microseconds(16667);
  // About a millisecond of arithmetic over 1 MiB, the same every frame.
  void FixedWork() {
    uint32_t mix = 2166136261u;
    for (int pass = 0; pass < 4; ++pass)
      for (auto& value : work_) mix = (value = value * 1664525u + mix) ^ (mix >> 7);
    sink_ = mix;
  }
  std::vector<uint32_t> work_ = std::vector<uint32_t>(256 * 1024, 1);
  volatile uint32_t sink_ = 0;
  Clock::time_point next_ = Clock::now();
};

struct FrameStats {
  double p99 = 0, longest = 0;
  size_t count = 0;
};

FrameStats Summarise(std::vector<double> frames) {
  std::sort(frames.begin(), frames.end());
  return {frames[std::min(frames.size() - 1, frames.size() * 99 / 100)], frames.back(), frames.size()};
}

}  // namespace

int main() {
  engine::Log::Instance().SetStderr(false);
  testing::TempFolder scratch, www;
  testing::StaticServer nginx(www.path().string());
  const double zipBytes = PublishZips(scratch.path(), www.path());
  const std::string zipMd5 = JsonResTool::FileMD5Coding((www.path() / "ZipBundle/b0.zip").string());
  const double totalBytes = zipBytes * kZips;

  // curl: one process, the 50 files one after the other over one connection, written to disk as
  // the downloader writes its zips (neither flushes them).
  const fs::path curlFolder = scratch.path() / "curl";
  fs::create_directories(curlFolder);
  std::string curl = "curl -s -f";
  for (int i = 0; i < kZips; ++i) {
    const std::string name = "b" + std::to_string(i) + ".zip";
    curl += " -o " + (curlFolder / name).string() + " " + nginx.BaseUrl() + "ZipBundle/" + name;
  }
  auto start = Clock::now();
  if (testing::Shell(curl) != 0) Fail("curl failed");
  const double curlSeconds = Seconds(Clock::now() - start);
  fs::remove_all(curlFolder);

  const fs::path data = scratch.path() / "data";
  fs::create_directories(data);
  ResourcesUtil::LOCAL_RES_PATH = data.string() + "/";
  ResourcesUtil::SERVER_RES_URL = nginx.BaseUrl();
  // The local list a first start leaves, which every merge extends.
  LoadFileInfo script{"Lua/main", "main.lua", std::string(32, 'B'), FileSourceType::Downloaded, 1, 0, 0};
  const auto list = JsonResTool::EncodeDocument(
      {{"length", 1}, {"node", JsonResTool::Json::array({JsonResTool::RecordObject(script)})}});
  std::ofstream(data / ResourcesUtil::ServerXmlFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(list.data()), std::streamsize(list.size()));
  engine::MainThreadQueue::Instance().BindToCurrentThread();
  engine::Loop& loop = engine::Loop::Instance();
  loop.SetUncapped(true);  // PacedFrames paces
  auto* root = engine::Node::Create("root");
  Main* main = root->AddComponent<Main>();
  main->SetEnabled(false);  // the release flag only; no boot
  main->projectType = EProjectType::Release;
  auto* loader = root->AddComponent<LoaderManager>();

  PacedFrames frames;
  std::vector<double> idle;
  for (int i = 0; i < 300; ++i) idle.push_back(frames.Run(loop));

  auto& zips = ResUpdate::Single().m_ZipDownloadList;
  for (int i = 0; i < kZips; ++i) {
    const std::string name = "b" + std::to_string(i);
    zips.push_back(ZipFileInfo{name, "ZipBundle/" + name, zipBytes, 0, false, zipMd5});
  }
  auto& bg = BGDownloadManager::Single();
  bg.Init();
  bg.OnInitDownload();
  std::vector<double> busy;
  start = Clock::now();
  // The download part ends when the last zip has left the queue and passed its check.
  std::atomic<bool> downloading = true;
  double fetchSeconds = 0;
  std::thread watch([&] {
    while (downloading && !(bg.DownloadQueue().empty() && bg.PendingZipChecks() == 0))
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    fetchSeconds = Seconds(Clock::now() - start);
  });
  bg.OnLimitSpeed(false, 0, 0);
  while (bg.GetThreadRun()) busy.push_back(frames.Run(loop));
  const double bgSeconds = Seconds(Clock::now() - start);
  downloading = false;
  watch.join();
  if (!loader->OnCheckLocalFile("ab/big/asset")) Fail("the bundles were not unpacked and recorded");

  // The same unpacks alone (no hashing, no list), for scale.
  const fs::path unpackFolder = scratch.path() / "unpacked";
  start = Clock::now();
  for (int i = 0; i < kZips; ++i) {
    if (!ZipHelper::UnAsyncZip((www.path() / "ZipBundle/b0.zip").string(), unpackFolder.string() + "/", "", true))
      Fail("the bundle does not unpack");
  }
  const double unpackSeconds = Seconds(Clock::now() - start);

  const double mib = totalBytes / (1024 * 1024);
  std::printf("%d bundle zips, %.0f MiB in all, from nginx on loopback\n", kZips, mib);
  std::printf("  curl, the same files one after another:       %6.2f s  %7.1f MiB/s\n", curlSeconds, mib / curlSeconds);
  std::printf("  background downloader, fetched and checked:   %6.2f s  %7.1f MiB/s  ratio %.2f (goal at least 0.8)\n",
              fetchSeconds, mib / fetchSeconds, curlSeconds / fetchSeconds);
  std::printf("  ... and unpacked, hashed, recorded durably:   %6.2f s  %7.1f MiB/s  ratio %.2f\n", bgSeconds,
              mib / bgSeconds, curlSeconds / bgSeconds);
  std::printf("  for scale, the same 50 unpacks alone:         %6.2f s\n", unpackSeconds);
  const FrameStats quiet = Summarise(idle), loaded = Summarise(busy);
  std::printf(
      "  main-thread frames at 60 fps, ~1 ms of work each: idle p99 %.3f ms, longest %.3f ms (%zu frames);"
      " while downloading p99 %.3f ms, longest %.3f ms (%zu frames); p99 difference %.3f ms"
      " (goal within 2 ms)\n",
      quiet.p99, quiet.longest, quiet.count, loaded.p99, loaded.longest, loaded.count, loaded.p99 - quiet.p99);
  loop.Reset();
  return 0;
}
