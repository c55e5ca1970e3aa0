// 1 000 sequential GETs of a 1 KiB file from nginx on loopback: engine web requests stepped by an
// uncapped frame loop against one curl process fetching the same URLs over one connection.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/WebRequest.h"

extern char** environ;

namespace {

using namespace sprout::engine;
using Clock = std::chrono::steady_clock;

constexpr int kRequests = 1000;
constexpr int kRounds = 5;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "engine_web_bench: %s\n", why.c_str());
  std::exit(1);
}

uint16_t FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    Fail("no free port");
  ::close(fd);
  return ntohs(address.sin_port);
}

bool Accepts(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

pid_t Spawn(const std::vector<std::string>& args, bool quiet) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) Fail("cannot start " + args[0]);
  return pid;
}

// nginx with a config of its own in a scratch folder, serving that folder's "www".
class Nginx {
 public:
  explicit Nginx(const std::filesystem::path& folder) : port_(FreePort()) {
    std::filesystem::create_directories(folder / "www");
    std::filesystem::create_directories(folder / "tmp");
    std::ofstream(folder / "www/file.bin") << std::string(1024, 'k');
    std::string dir = folder.string();
    std::ofstream(folder / "nginx.conf")
        << "daemon off;\nworker_processes 1;\nerror_log " << dir << "/error.log;\npid " << dir << "/nginx.pid;\n"
        << "events { worker_connections 64; }\n"
        << "http {\n  access_log off;\n  keepalive_requests 1000000;\n  keepalive_timeout 60s;\n"
        << "  client_body_temp_path " << dir << "/tmp/body;\n  proxy_temp_path " << dir << "/tmp/proxy;\n"
        << "  fastcgi_temp_path " << dir << "/tmp/fastcgi;\n  uwsgi_temp_path " << dir << "/tmp/uwsgi;\n"
        << "  scgi_temp_path " << dir << "/tmp/scgi;\n"
        << "  server { listen 127.0.0.1:" << port_ << "; root " << dir << "/www; }\n}\n";
    pid_ = Spawn({"/usr/sbin/nginx", "-p", dir, "-c", dir + "/nginx.conf"}, false);
    for (int i = 0; i < 500 && !Accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!Accepts(port_)) Fail("nginx did not start; see " + dir + "/error.log");
  }
  ~Nginx() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/file.bin"; }

 private:
  uint16_t port_;
  pid_t pid_ = 0;
};

double EngineRequests(const std::string& url) {
  Loop& loop = Loop::Instance();
  auto start = Clock::now();
  for (int i = 0; i < kRequests; ++i) {
    auto request = WebRequest::Get(url);
    request->Send();
    while (!request->IsDone()) loop.RunFrames(1);
    if (request->Result() != WebRequestResult::Success || request->Data().size() != 1024)
      Fail("request failed: " + request->Error());
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double CurlProcess(const std::string& url) {
  std::vector<std::string> args{"/usr/bin/curl", "-s", "-f"};
  for (int i = 0; i < kRequests; ++i) args.push_back(url);
  auto start = Clock::now();
  pid_t pid = Spawn(args, true);
  int status = 0;
  ::waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("curl failed");
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  Log::Instance().SetStderr(false);
  std::string pattern = (std::filesystem::temp_directory_path() / "sprout-web-bench-XXXXXX").string();
  std::filesystem::path folder = mkdtemp(pattern.data());
  // nginx workers drop to an unprivileged user when started as root; they must read the files.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
  {
    Nginx nginx(folder);
    Loop::Instance().SetUncapped(true);
    EngineRequests(nginx.Url());  // warm-up: connection, caches, pooled handles
    CurlProcess(nginx.Url());
    std::vector<double> engine, curl;
    for (int round = 0; round < kRounds; ++round) {
      engine.push_back(EngineRequests(nginx.Url()));
      curl.push_back(CurlProcess(nginx.Url()));
    }
    double engineMedian = Median(engine), curlMedian = Median(curl);
    std::printf("%d sequential GETs of 1 KiB from nginx on loopback, median of %d rounds\n", kRequests, kRounds);
    std::printf("  engine web requests (uncapped frame loop): %8.2f ms  (%6.1f us per request)\n",
                engineMedian * 1e3, engineMedian * 1e6 / kRequests);
    std::printf("  curl -s URL1 URL2 ... (one process):       %8.2f ms  (%6.1f us per request)\n", curlMedian * 1e3,
                curlMedian * 1e6 / kRequests);
    std::printf("  ratio engine / curl: %.2f (target at most 1.5)\n", engineMedian / curlMedian);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
