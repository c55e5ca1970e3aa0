// 1 000 GETs of a 1 KiB file from nginx on loopback with 16 in flight: the pooled HTTP client
// (non-blocking requests, results on the main thread, a new connection per request) against
// `curl --parallel --parallel-max 16` fetching the same URLs. Median of a few rounds, and the ratio.
#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "TestServers.h"
#include "engine/Log.h"
#include "engine/MainThreadQueue.h"
#include "net/HttpRequestManager.h"

namespace {

using namespace sprout;
using Clock = std::chrono::steady_clock;

constexpr int kRequests = 1000;
constexpr int kRounds = 5;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "net_pooled_http_bench: %s\n", why.c_str());
  std::exit(1);
}

// The callbacks capture local counters by reference. The loop ends only when 1 000 outcomes have
// been counted, which keeps those locals alive while answers are still due.
double PooledRequests(const std::string& url) {
  auto& http = HttpRequestManager::Instance();
  int sent = 0, answered = 0, failed = 0;
  const auto start = Clock::now();
  // Failures count towards the end as well, so a failed request cannot keep the loop waiting for
  // an answer that will not come.
  while (answered + failed < kRequests) {
    // Tops the requests up to the limit on every turn, so a finished one is replaced soon after
    // its callback has run.
    while (sent < kRequests && http.CurrentRequestCount() < HttpRequestManager::MAX_REQUEST_COUNT) {
      http.Send(
          url, std::nullopt,
          [&](const std::string& body) {
            // A reply of the wrong length counts as a failure, so the size must match the file
            // written in main.
            if (body.size() == 1024) ++answered;
            else ++failed;
          },
          [&] { ++failed; }, "GET");
      ++sent;
    }
    // Callbacks are run by draining the queue here. When nothing was waiting, the thread gives up
    // its time slice instead of spinning at full speed.
    if (engine::MainThreadQueue::Instance().Drain() == 0) std::this_thread::yield();
  }
  if (failed) Fail(std::to_string(failed) + " pooled requests failed");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double CurlParallel(const std::string& url) {
  std::string command = "curl -s -f --parallel --parallel-max 16";
  // curl pairs each -o with one URL, so the option is repeated for every request.
  for (int i = 0; i < kRequests; ++i) command += " -o /dev/null " + url;
  // The command is built before the clock starts, but starting the shell and curl is part of the
  // measured time.
  const auto start = Clock::now();
  if (testing::Shell(command) != 0) Fail("curl failed");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // With five rounds this is index 2 of the sorted copy, the middle value. The list must not be
  // empty.
  return values[values.size() / 2];
}

}  // namespace

int main() {
  engine::Log::Instance().SetStderr(false);
  engine::MainThreadQueue::Instance().BindToCurrentThread();
  testing::TempFolder www;
  testing::StaticServer nginx(www.path().string());
  testing::WriteText(www.path() / "file.bin", std::string(1024, 'k'));
  const std::string url = nginx.BaseUrl() + "file.bin";
  PooledRequests(url);  // warm-up: threads, pool, TLS and resolver set-up
  CurlParallel(url);
  std::vector<double> pooled, curl;
  // The two clients take turns, so a slow spell on the machine tends to affect both.
  for (int round = 0; round < kRounds; ++round) {
    pooled.push_back(PooledRequests(url));
    curl.push_back(CurlParallel(url));
  }
  const double ours = Median(pooled), theirs = Median(curl);
  std::printf("%d GETs of 1 KiB from nginx on loopback, 16 in flight, median of %d rounds\n", kRequests, kRounds);
  std::printf("  pooled HTTP client:                  %8.2f ms\n", ours * 1e3);
  std::printf("  curl --parallel --parallel-max 16:   %8.2f ms\n", theirs * 1e3);
  std::printf("  ratio pooled / curl: %.2f (goal at most 1.5)\n", ours / theirs);
  return 0;
}
