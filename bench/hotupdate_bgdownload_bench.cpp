// 50 bundle zips of 10 MiB (500 MiB) from nginx on loopback: the background downloader, unthrottled,
// fetching and unpacking them while the main thread runs uncapped frames, against one curl process
// fetching the same files one after the other. Prints both throughputs, their ratio, and the main
// thread's 99th-percentile frame time idle and while the downloader runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestServers.h"
#include "boot/Main.h"
#include "core/ResourcesUtil.h"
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
  LoadFileInfo record{"ab/big/asset", "asset.bin", std::string(32, 'A'), FileSourceType::Downloaded,
                      float(kZipBytes) / 1024, 0, 0};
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

double Percentile99(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

double FrameMs(engine::Loop& loop) {
  const auto start = Clock::now();
  loop.RunFrames(1);
  return Seconds(Clock::now() - start) * 1e3;
}

}  // namespace

int main() {
  engine::Log::Instance().SetStderr(false);
  testing::TempFolder scratch, www;
  testing::StaticServer nginx(www.path().string());
  const double zipBytes = PublishZips(scratch.path(), www.path());
  const double totalBytes = zipBytes * kZips;

  // curl: one process, the 50 files one after the other over one connection.
  // curl writes the files to disk too, as the downloader does.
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
  engine::MainThreadQueue::Instance().BindToCurrentThread();
  engine::Loop& loop = engine::Loop::Instance();
  loop.SetUncapped(true);
  auto* root = engine::Node::Create("root");
  Main* main = root->AddComponent<Main>();
  main->SetEnabled(false);  // the release flag only; no boot
  main->projectType = EProjectType::Release;
  root->AddComponent<LoaderManager>();

  std::vector<double> idle;
  for (int i = 0; i < 3000; ++i) idle.push_back(FrameMs(loop));

  auto& zips = ResUpdate::Single().m_ZipDownloadList;
  for (int i = 0; i < kZips; ++i) {
    const std::string name = "b" + std::to_string(i);
    zips.push_back(ZipFileInfo{name, "ZipBundle/" + name, zipBytes, 0, false});
  }
  auto& bg = BGDownloadManager::Single();
  bg.Init();
  bg.OnInitDownload();
  std::vector<double> busy;
  start = Clock::now();
  bg.OnLimitSpeed(false, 0, 0);
  while (bg.GetThreadRun()) busy.push_back(FrameMs(loop));
  const double bgSeconds = Seconds(Clock::now() - start);
  if (!fs::exists(data / "ab/big/asset.bin")) Fail("the bundles were not unpacked");

  // The downloader unpacks each zip on its own thread between two downloads: the cost of the same
  // unpacks alone puts its time in scale (not subtracted: the conditions differ).
  const fs::path unpackFolder = scratch.path() / "unpacked";
  start = Clock::now();
  for (int i = 0; i < kZips; ++i) {
    if (!ZipHelper::UnAsyncZip((www.path() / "ZipBundle/b0.zip").string(), unpackFolder.string() + "/", "", true))
      Fail("the bundle does not unpack");
  }
  const double unpackSeconds = Seconds(Clock::now() - start);

  const double mib = totalBytes / (1024 * 1024);
  std::printf("%d bundle zips, %.0f MiB in all, from nginx on loopback\n", kZips, mib);
  std::printf("  background downloader (fetch + unpack): %7.2f s  %8.1f MiB/s\n", bgSeconds, mib / bgSeconds);
  std::printf("  curl, the same files one after another:  %7.2f s  %8.1f MiB/s\n", curlSeconds, mib / curlSeconds);
  std::printf("  throughput ratio downloader / curl: %.2f (goal at least 0.9)\n", curlSeconds / bgSeconds);
  std::printf("  for scale: the same 50 unpacks alone, on the main thread after the run: %.2f s\n", unpackSeconds);
  const double idle99 = Percentile99(idle), busy99 = Percentile99(busy);
  std::printf("  main-thread frame p99: idle %.3f ms, while downloading %.3f ms (%zu frames, longest %.3f ms),"
              " difference %.3f ms (goal within 1 ms)\n",
              idle99, busy99, busy.size(), *std::max_element(busy.begin(), busy.end()), busy99 - idle99);
  loop.Reset();
  return 0;
}
