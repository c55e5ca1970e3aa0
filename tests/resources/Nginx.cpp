/*
 * Runs a private nginx on the loopback address for the length of a test. The constructor picks a
 * free port, writes a configuration into the work folder, starts the process and waits until it
 * accepts connections; the destructor stops it. Requests are not intercepted but read back from
 * the access log.
 */
#include "resources/Nginx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace sprout::testing {

namespace {

// The port stays zero in the bind, so the system chooses a free one, and getsockname tells which.
// The socket is closed to leave the port to nginx.
int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  close(s);
  return ntohs(address.sin_port);
}

bool Accepts(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

}  // namespace

Nginx::Nginx(const std::filesystem::path& root, const std::filesystem::path& workFolder) : work_(workFolder) {
  std::filesystem::create_directories(work_);
  port_ = FreePort();
  std::string w = work_.string();
  // Without daemon and master process, the spawned process is the one that serves, so pid_ is
  // enough to stop it. Logs and temporary folders stay in the work folder. The stream is a
  // temporary object, so the file is closed before nginx starts.
  std::ofstream(work_ / "nginx.conf") << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                                      << "pid " << w << "/nginx.pid;\nerror_log " << w << "/error.log;\n"
                                      << "events { worker_connections 64; }\nhttp {\n"
                                      << "  access_log " << w << "/access.log;\n"
                                      << "  client_body_temp_path " << w << "/body;\n  proxy_temp_path " << w
                                      << "/proxy;\n  fastcgi_temp_path " << w << "/fastcgi;\n  uwsgi_temp_path " << w
                                      << "/uwsgi;\n  scgi_temp_path " << w << "/scgi;\n"
                                      << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    root " << root.string()
                                      << ";\n    location /fail/ { return 500; }\n  }\n}\n";
  std::string conf = (work_ / "nginx.conf").string();
  std::string errorLog = (work_ / "error.log").string();
  std::vector<std::string> args{"/usr/sbin/nginx", "-p", w, "-e", errorLog, "-c", conf};
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not change until the spawn call is
  // done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    // Marks that there is no child to stop.
    pid_ = -1;
    return;
  }
  // Waits at most 500 times 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && !Accepts(port_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

Nginx::~Nginx() {
  // kill with zero or a negative id would signal a group of processes instead of one child.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Collects the ended child and makes sure it is gone before the destructor returns.
  waitpid(pid_, &status, 0);
}

std::vector<std::string> Nginx::RequestedPaths() const {
  std::vector<std::string> paths;
  std::ifstream log(work_ / "access.log");
  for (std::string line; std::getline(log, line);) {
    // A line holds the request as "GET /content/ab/ui-remote HTTP/1.1". Skipping the five
    // characters of the quote, GET and the space leads to the path, which ends at the next space.
    // The constructor's connection probes send no request and do not appear.
    size_t start = line.find("\"GET ");
    if (start == std::string::npos) continue;
    start += 5;
    paths.push_back(line.substr(start, line.find(' ', start) - start));
  }
  return paths;
}

}  // namespace sprout::testing
