// ResourceManager.LoadBytesFileInfo of a 1 MiB data file from the data folder (record made
// afresh each time) against reading the same file with one read() call, in the same run.
// Prints microseconds per load for both and the ratio.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/ResourcesUtil.h"
#include "engine/AppPaths.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "resources/LoaderManager.h"
#include "resources/ResourceManager.h"

using namespace sprout;
namespace fs = std::filesystem;

namespace {

// Writes one patterned file into a temporary data folder, registers it with the loader, then times
// two ways of reading it with the same median helper. Both lambdas add the bytes they got to one
// shared counter. That total decides the exit code, so a run with missing data fails however fast
// it was.
constexpr size_t kSize = 1 << 20;
constexpr int kRepetitions = 300;

// Times each call on its own and takes the median, so a few slow calls barely move the result.
// With 300 times, index 150 is the upper middle value.
template <typename F>
double MedianMicros(F&& f) {
  std::vector<double> times;
  for (int i = 0; i < kRepetitions; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  engine::Log::Instance().SetStderr(false);
  std::string pattern = (fs::temp_directory_path() / "sprout-bytes-bench-XXXXXX").string();
  fs::path root = mkdtemp(pattern.data());
  fs::path data = root / "data";
  fs::create_directories(data / "Config");
  std::vector<char> content(kSize);
  // The cast keeps the low byte: i = 2 gives 262, stored as 6. As 131 is odd, the pattern repeats
  // every 256 bytes.
  for (size_t i = 0; i < kSize; ++i) content[i] = char(i * 131);
  std::string file = (data / "Config/big.bytes").string();
  std::ofstream(file, std::ios::binary).write(content.data(), std::streamsize(content.size()));

  engine::AppPaths::Set((root / "app").string(), data.string(), (root / "settings").string());
  ResourcesUtil::LOCAL_RES_PATH = data.string() + "/";
  auto* loader = engine::Node::Create("Loader")->AddComponent<LoaderManager>();
  loader->CopyFilesDic(true);
  LoadFileInfo record;
  record.name = "Config/big";
  record.fullName = "big.bytes";
  loader->UpdateLocalFilesDic(record.name, record);

  size_t checked = 0;
  double loader_us = MedianMicros([&] {
    loader->UnloadBundle("Config/big");  // a fresh record each time, as on a first load
    auto bytes = ResourceManager::LoadBytesFileInfo("Config/big");
    // A null result counts as zero bytes and shows up in the total.
    checked += bytes ? bytes->size() : 0;
  });
  // Allocated once outside the timing, so the baseline pays for open, read and close but for no
  // allocation.
  std::vector<char> buffer(kSize);
  double read_us = MedianMicros([&] {
    int fd = open(file.c_str(), O_RDONLY);
    ssize_t n = read(fd, buffer.data(), buffer.size());
    close(fd);
    checked += n > 0 ? size_t(n) : 0;
  });
  // Both sides must deliver every byte: 2 x 300 x 1,048,576 = 629,145,600.
  bool complete = checked == 2 * kRepetitions * kSize;
  std::printf("1 MiB data file: LoadBytesFileInfo %.1f us, one read() %.1f us, ratio %.2f%s\n", loader_us, read_us,
              loader_us / read_us, complete ? "" : "  (SHORT READS)");
  engine::Loop::Instance().Reset();
  fs::remove_all(root);
  return complete ? 0 : 1;
}
