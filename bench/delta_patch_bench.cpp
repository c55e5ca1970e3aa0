// What a delta moves and what applying it costs: a 10 MB bundle with 1 % of its bytes changed in
// ten places, its patch size against the whole file (goal: at most 5 %), and the client's apply
// against `zstd -d --patch-from` on the same pair in the same run (goal: at most 1.2x).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "hotupdate/DeltaPatch.h"

namespace {

using sprout::DeltaPatch;
namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Bundle-like bytes: short repeated runs from a small alphabet, so the file compresses somewhat
// on its own and the comparison with a plain compressed download is fair.
std::string Bundle(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string bytes;
  bytes.reserve(size);
  while (bytes.size() < size) bytes.append(1 + rng() % 8, char('A' + rng() % 48));
  bytes.resize(size);
  return bytes;
}

struct Pair {
  fs::path dir = fs::temp_directory_path() / ("sprout-delta-bench-" + std::to_string(::getpid()));
  std::string base = Bundle(10 << 20, 1);
  std::string target;
  std::string patch;
  Pair() {
    target = base;
    const size_t spot = base.size() / 100 / 10;
    for (int i = 0; i < 10; ++i) target.replace(size_t(i) * (base.size() / 10) + 4096, spot, Bundle(spot, 100 + i));
    patch = DeltaPatch::make(base, target);
    fs::create_directories(dir);
    Write(dir / "base", base);
    Write(dir / "patch.zst", patch);
  }
  ~Pair() { fs::remove_all(dir); }
};

Pair& Shared() {
  static Pair pair;
  return pair;
}

void BytesMoved(benchmark::State& state) {
  Pair& pair = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(pair.patch.size());
  state.counters["whole_bytes"] = double(pair.target.size());
  state.counters["patch_bytes"] = double(pair.patch.size());
  state.counters["patch_percent"] = 100.0 * double(pair.patch.size()) / double(pair.target.size());
}
BENCHMARK(BytesMoved)->Iterations(1);

double Seconds(const std::chrono::steady_clock::time_point& since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void ApplyAgainstTool(benchmark::State& state) {
  Pair& pair = Shared();
  const std::string base = (pair.dir / "base").string(), patch = (pair.dir / "patch.zst").string();
  const std::string ours = (pair.dir / "ours").string(), tool = (pair.dir / "tool").string();
  const std::string command = "zstd -q -f -d --patch-from=" + base + " " + patch + " -o " + tool;
  double oursSeconds = 0, toolSeconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    DeltaPatch::apply(base, patch, ours, pair.target.size(), 27);
    oursSeconds += Seconds(start);
    start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("zstd --patch-from failed");
    toolSeconds += Seconds(start);
  }
  const double n = double(state.iterations());
  state.counters["ours_ms"] = 1000 * oursSeconds / n;
  state.counters["zstd_tool_ms"] = 1000 * toolSeconds / n;
  state.counters["ratio"] = oursSeconds / toolSeconds;
}
BENCHMARK(ApplyAgainstTool)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
