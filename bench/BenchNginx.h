/*
 * Starts a private nginx process and ties its life to a C++ object, so that a benchmark can fetch
 * files over loopback. A ScratchFolder is made first and its path handed to BenchNginx, which
 * writes the configuration, spawns the server and leaves its constructor only once the port
 * accepts connections. The caller puts files under www() and fetches them below BaseUrl(). Declare
 * the folder before the server: destruction runs in reverse, so the server stops before its files
 * are deleted.
 */
#pragma once

// nginx on 127.0.0.1 for the download benchmarks: a scratch folder of its own, static files from
// its "www" folder, keep-alive as a content server would run it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace sprout::bench {

[[noreturn]] inline void Fail(const std::string& why) {
  std::fprintf(stderr, "bench: %s\n", why.c_str());
  // exit() does not unwind the stack, so a ScratchFolder held there is not removed and the
  // error.log named in a message can still be read.
  std::exit(1);
}

// Runs a program with its output dropped; its exit status, or -1 when it did not exit normally.
inline int RunQuietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so args[0] has to be a path to the program. It returns the
  // error number instead of setting errno.
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) Fail("cannot start " + args[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scratch folder under the temp folder, readable by nginx workers, removed with the object.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
    if (!mkdtemp(pattern.data())) Fail("no scratch folder");
    path_ = pattern;
    using std::filesystem::perms;
    // mkdtemp creates the folder with mode 0700; this makes it 0755, so other accounts can read
    // but not write.
    std::filesystem::permissions(path_, perms::owner_all | perms::group_read | perms::group_exec |
                                            perms::others_read | perms::others_exec);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class BenchNginx {
 public:
  explicit BenchNginx(const std::filesystem::path& folder) : www_(folder / "www") {
    std::filesystem::create_directories(www_);
    std::filesystem::create_directories(folder / "tmp");
    const std::string dir = folder.string();
    // The port FreePort found can be taken before nginx binds it, hence up to five tries. pid_
    // stays 0 until a server answers, which keeps the loop going.
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
      port_ = FreePort();
      // The temporary stream closes the file at the end of this statement, before nginx reads it.
      // With "daemon off" and "master_process off" the spawned pid is the server itself, so the
      // destructor can signal and reap it.
      std::ofstream(folder / "nginx.conf")
          << "daemon off;\nmaster_process off;\nworker_processes 1;\nerror_log " << dir << "/error.log;\npid " << dir
          << "/nginx.pid;\nevents { worker_connections 1024; }\n"
          << "http {\n  access_log off;\n  sendfile on;\n  keepalive_requests 1000000;\n"
          << "  client_body_temp_path " << dir << "/tmp/body;\n  proxy_temp_path " << dir << "/tmp/proxy;\n"
          << "  fastcgi_temp_path " << dir << "/tmp/fastcgi;\n  uwsgi_temp_path " << dir << "/tmp/uwsgi;\n"
          << "  scgi_temp_path " << dir << "/tmp/scgi;\n"
          << "  server { listen 127.0.0.1:" << port_ << "; root " << www_.string() << "; }\n}\n";
      std::vector<std::string> args{"/usr/sbin/nginx", "-p", dir, "-c", dir + "/nginx.conf"};
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) Fail("cannot start nginx");
      for (int i = 0; i < 300; ++i) {
        if (Accepts(port_)) {
          pid_ = pid;
          break;
        }
        if (::waitpid(pid, nullptr, WNOHANG) == pid) break;  // the port was taken: another one
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    if (pid_ <= 0) Fail("nginx did not start; see " + dir + "/error.log");
  }
  // pid_ is above zero here, since the constructor exits otherwise; kill() with 0 would signal
  // this whole process group.
  ~BenchNginx() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::filesystem::path& www() const { return www_; }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  // sin_port is left 0, so bind lets the kernel choose a port and getsockname reads it back.
  static uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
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
  static bool Accepts(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  }

  std::filesystem::path www_;
  uint16_t port_ = 0;
  pid_t pid_ = 0;
};

}  // namespace sprout::bench
