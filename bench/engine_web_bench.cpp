// Engine web requests against nginx on loopback, each beside a peer in the same run:
// - 1 000 sequential GETs of a 1 KiB file (uncapped frame loop) against one curl process fetching
//   the same URLs over one connection, and against a plain libcurl loop in this process;
// - one 100 MiB body into memory and into a file against a plain libcurl loop;
// - the peak memory that one 100 MiB body adds to an idle process, into memory and into a file
//   (each measured in a fresh child process: `engine_web_bench --peak-rss memory|file URL DIR`).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <curl/curl.h>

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

// The figures printed as microseconds per request divide by this, and CurlProcess puts this many
// URLs on one command line.
constexpr int kRequests = 1000;
constexpr int kRounds = 5;
// 100 << 20 is 104857600 bytes, the size of large.bin and the length that both clients must report
// for it.
constexpr size_t kLargeBytes = 100u << 20;
constexpr int kLargeRounds = 3;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "engine_web_bench: %s\n", why.c_str());
  std::exit(1);
}

uint16_t FreePort() {
  // The port in address stays 0, which asks the kernel for an unused one; getsockname then fills
  // in the choice. The socket is closed again so that nginx can bind the same port.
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
  // A loopback connect succeeds only when something listens on the port, so this serves as the
  // readiness test. The connection carries no request.
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Returns as soon as the program has been started, so the caller owns the pid and has to waitpid
// for it. With quiet only standard output is dropped; error messages still reach the terminal.
// args[0] must be a path, as PATH is not searched.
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
  // The port is picked in the initializer list because the configuration written below contains
  // it. Both served files are on disk before the server starts, so the first request can already
  // fetch them.
  explicit Nginx(const std::filesystem::path& folder) : port_(FreePort()) {
    std::filesystem::create_directories(folder / "www");
    std::filesystem::create_directories(folder / "tmp");
    std::ofstream(folder / "www/file.bin") << std::string(1024, 'k');
    std::ofstream(folder / "www/large.bin") << std::string(kLargeBytes, 'L');
    std::string dir = folder.string();
    // "daemon off" keeps nginx in the foreground, so the pid from Spawn stays that of the master
    // process, which takes its worker down with it on SIGTERM.
    std::ofstream(folder / "nginx.conf")
        << "daemon off;\nworker_processes 1;\nerror_log " << dir << "/error.log;\npid " << dir << "/nginx.pid;\n"
        << "events { worker_connections 64; }\n"
        << "http {\n  access_log off;\n  keepalive_requests 1000000;\n  keepalive_timeout 60s;\n"
        << "  client_body_temp_path " << dir << "/tmp/body;\n  proxy_temp_path " << dir << "/tmp/proxy;\n"
        << "  fastcgi_temp_path " << dir << "/tmp/fastcgi;\n  uwsgi_temp_path " << dir << "/tmp/uwsgi;\n"
        << "  scgi_temp_path " << dir << "/tmp/scgi;\n"
        << "  server { listen 127.0.0.1:" << port_ << "; root " << dir << "/www; }\n}\n";
    pid_ = Spawn({"/usr/sbin/nginx", "-p", dir, "-c", dir + "/nginx.conf"}, false);
    // Polls every 10 ms, up to 500 times, so about 5 seconds. The loop ends the same way on
    // success and on timeout, and the extra Accepts call below tells the two apart.
    for (int i = 0; i < 500 && !Accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!Accepts(port_)) Fail("nginx did not start; see " + dir + "/error.log");
  }
  // Waiting after the signal reaps the child and makes sure the master is gone before main deletes
  // the folder it writes its log and pid file to.
  ~Nginx() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string Url(const std::string& name = "file.bin") const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }

 private:
  uint16_t port_;
  pid_t pid_ = 0;
};

// Checks after every single frame, so that no surplus frames are counted in the timings. There is
// no time limit here: the loop ends only when the request reports that it is done.
void RunUntilDone(WebRequest& request) {
  Loop& loop = Loop::Instance();
  while (!request.IsDone()) loop.RunFrames(1);
}

// Seconds for kRequests requests, each one finished before the next is created. Creating the
// request object and checking its answer are inside the timed span.
double EngineRequests(const std::string& url) {
  auto start = Clock::now();
  for (int i = 0; i < kRequests; ++i) {
    auto request = WebRequest::Get(url);
    request->Send();
    RunUntilDone(*request);
    // A failed or short answer could come back faster than a real one, so it stops the benchmark
    // instead of entering the figures.
    if (request->Result() != WebRequestResult::Success || request->Data().size() != 1024)
      Fail("request failed: " + request->Error());
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// libcurl passes size * count bytes per call and aborts the transfer if the callback returns a
// different number.
size_t AppendToString(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// What a hand-written client does: one easy handle, reused, each body appended to a string or
// written to a file with fwrite (no hashing, no rename).
double LibcurlLoop(const std::string& url, int requests, size_t expectedBytes, const std::string& file = "") {
  CURL* easy = curl_easy_init();
  std::string body;
  std::FILE* out = nullptr;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // The clock starts after the handle is created. Opening the connection still counts, as it
  // happens inside the first curl_easy_perform; later requests can reuse it because the handle is
  // the same.
  auto start = Clock::now();
  for (int i = 0; i < requests; ++i) {
    // Swapping with an empty string gives the buffer back, where clear() would keep its capacity.
    // Each body therefore pays for growing its memory again.
    std::string().swap(body);
    if (!file.empty()) {
      out = std::fopen(file.c_str(), "wb");
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, nullptr);  // libcurl's own fwrite
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, out);
    } else {
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendToString);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    }
    long status = 0;
    if (curl_easy_perform(easy) != CURLE_OK) Fail("libcurl request failed");
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // The file was opened empty, so the position after the transfer equals the bytes written. It
    // has to be read before fclose, and fclose comes before the clock stops, so flushing the
    // buffer is timed too.
    size_t size = out ? static_cast<size_t>(std::ftell(out)) : body.size();
    if (out) std::fclose(out);
    out = nullptr;
    if (status != 200 || size != expectedBytes) Fail("libcurl got a wrong answer");
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  curl_easy_cleanup(easy);
  return seconds;
}

// One large body, into memory or (with a path) into a file.
double EngineLarge(const std::string& url, const std::string& file) {
  auto start = Clock::now();
  auto request = WebRequest::Get(url);
  if (!file.empty()) request->SetDownloadFile(file);
  request->Send();
  RunUntilDone(*request);
  // The byte count is checked instead of Data(), so one test covers both the memory and the file
  // mode.
  if (request->Result() != WebRequestResult::Success || request->DownloadedBytes() != kLargeBytes)
    Fail("large request failed: " + request->Error());
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Peak resident memory so far, in bytes.
uint64_t PeakRss() {
  // VmHWM is the kernel's high-water mark of resident memory, given in kB. For "VmHWM:   20480
  // kB", substr(6) skips the label, stoull skips the blanks and stops at the unit, and the result
  // is 20480 * 1024 = 20971520. Without such a line the answer is 0.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// The child's side of a peak-memory measurement: prints the bytes that one large body added.
int MeasurePeak(const std::string& mode, const std::string& url, const std::string& folder) {
  Loop::Instance().SetUncapped(true);
  // The idle client: engine, libcurl and the network thread up, one small request done.
  auto warm = WebRequest::Get(url.substr(0, url.rfind('/')) + "/file.bin");
  warm->Send();
  RunUntilDone(*warm);
  // The mark never falls, so start-up costs have to be in it before the large body begins; the
  // difference printed below is then only what that body added on top.
  uint64_t idle = PeakRss();
  EngineLarge(url, mode == "file" ? folder + "/large.copy" : "");
  // PeakInChild parses this number from the start of standard output, so nothing else may be
  // printed before it.
  std::printf("%llu\n", static_cast<unsigned long long>(PeakRss() - idle));
  return 0;
}

// Runs this same program again with --peak-rss and returns the added peak in MiB. A new process is
// needed because the parent's own mark already includes the 100 MiB strings and bodies of the
// earlier rounds, which would hide the growth.
double PeakInChild(const std::string& mode, const std::string& url, const std::filesystem::path& folder) {
  std::filesystem::path out = folder / ("peak-" + mode);
  // The link names the running executable whatever argv[0] or the current folder is.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args{self, "--peak-rss", mode, url, folder.string()};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's output goes to a file, not a pipe, so the parent can simply wait for the exit and
  // read the number afterwards.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) Fail("cannot start " + self);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("peak measurement failed");
  std::ifstream in(out);
  uint64_t bytes = 0;
  in >> bytes;
  return static_cast<double>(bytes) / (1 << 20);
}

double CurlProcess(const std::string& url) {
  // With -f an HTTP error becomes a nonzero exit status, which is checked below. The bodies go to
  // standard output, which Spawn drops.
  std::vector<std::string> args{"/usr/bin/curl", "-s", "-f"};
  for (int i = 0; i < kRequests; ++i) args.push_back(url);
  // The argument list is built before the clock starts, but the start and exit of the curl process
  // are part of its time.
  auto start = Clock::now();
  pid_t pid = Spawn(args, true);
  int status = 0;
  ::waitpid(pid, &status, 0);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("curl failed");
  return seconds;
}

// Takes a copy, so the caller's order is kept. The list must not be empty. Five rounds give index
// 2, the true middle; an even count would give the upper of the two middle values.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  Log::Instance().SetStderr(false);
  // The child started by PeakInChild takes this branch before any folder or server is made: it
  // uses the parent's nginx through the URL it was given. The five arguments are program, flag,
  // mode, URL and folder.
  if (argc == 5 && std::string(argv[1]) == "--peak-rss") return MeasurePeak(argv[2], argv[3], argv[4]);
  std::string pattern = (std::filesystem::temp_directory_path() / "sprout-web-bench-XXXXXX").string();
  std::filesystem::path folder = mkdtemp(pattern.data());
  // nginx workers drop to an unprivileged user when started as root; they must read the files.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
  {
    // The enclosing block ends the server's life before remove_all deletes the folder below.
    Nginx nginx(folder);
    Loop::Instance().SetUncapped(true);
    EngineRequests(nginx.Url());  // warm-up: connection, caches, pooled handles
    CurlProcess(nginx.Url());
    LibcurlLoop(nginx.Url(), kRequests, 1024);
    std::vector<double> engine, curl, libcurl;
    // The three clients take turns within each round, so a slow spell of the machine is spread
    // over all of them and not charged to one.
    for (int round = 0; round < kRounds; ++round) {
      engine.push_back(EngineRequests(nginx.Url()));
      curl.push_back(CurlProcess(nginx.Url()));
      libcurl.push_back(LibcurlLoop(nginx.Url(), kRequests, 1024));
    }
    double engineMedian = Median(engine), curlMedian = Median(curl), libcurlMedian = Median(libcurl);
    std::printf("%d sequential GETs of 1 KiB from nginx on loopback, median of %d rounds\n", kRequests, kRounds);
    std::printf("  engine web requests (uncapped frame loop): %8.2f ms  (%6.1f us per request)\n",
                engineMedian * 1e3, engineMedian * 1e6 / kRequests);
    std::printf("  curl -s URL1 URL2 ... (one process):       %8.2f ms  (%6.1f us per request)\n", curlMedian * 1e3,
                curlMedian * 1e6 / kRequests);
    std::printf("  plain libcurl loop (this process):         %8.2f ms  (%6.1f us per request)\n",
                libcurlMedian * 1e3, libcurlMedian * 1e6 / kRequests);
    std::printf("  ratio engine / curl: %.2f (target at most 1.5)\n", engineMedian / curlMedian);
    std::printf("  ratio engine / libcurl loop: %.2f\n", engineMedian / libcurlMedian);

    std::string large = nginx.Url("large.bin");
    std::string copy = (folder / "large.copy").string();
    std::vector<double> toMemory, toFile, plain, plainFile;
    for (int round = 0; round < kLargeRounds; ++round) {
      toMemory.push_back(EngineLarge(large, ""));
      toFile.push_back(EngineLarge(large, copy));
      plain.push_back(LibcurlLoop(large, 1, kLargeBytes));
      plainFile.push_back(LibcurlLoop(large, 1, kLargeBytes, copy));
    }
    // 100 here. A median of 0.05 s is printed as 50 ms and 2000 MiB/s.
    double mib = static_cast<double>(kLargeBytes) / (1 << 20);
    std::printf("one %.0f MiB body from nginx on loopback, median of %d rounds\n", mib, kLargeRounds);
    std::printf("  engine, into memory:       %8.2f ms  (%7.0f MiB/s)\n", Median(toMemory) * 1e3, mib / Median(toMemory));
    std::printf("  engine, into a file:       %8.2f ms  (%7.0f MiB/s)\n", Median(toFile) * 1e3, mib / Median(toFile));
    std::printf("  plain libcurl, to memory:  %8.2f ms  (%7.0f MiB/s)\n", Median(plain) * 1e3, mib / Median(plain));
    std::printf("  plain libcurl, to a file:  %8.2f ms  (%7.0f MiB/s)\n", Median(plainFile) * 1e3,
                mib / Median(plainFile));
    std::printf("  ratio engine memory / libcurl memory: %.2f\n", Median(toMemory) / Median(plain));
    std::printf("  ratio engine file (hashed, renamed) / libcurl file: %.2f\n", Median(toFile) / Median(plainFile));
    std::printf("peak memory one %.0f MiB body adds to an idle process (fresh child each)\n", mib);
    // The children fetch from the nginx of this process, so these calls have to stay inside the
    // block.
    std::printf("  into memory: %6.1f MiB\n", PeakInChild("memory", large, folder));
    std::printf("  into a file: %6.1f MiB (goal at most 32)\n", PeakInChild("file", large, folder));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
