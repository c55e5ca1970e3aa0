/*
 * Runs a private nginx for tests and fetches from it through libcurl. The StaticServer constructor
 * picks a port, writes a configuration into its temp folder, starts the process and polls until
 * the port accepts connections, with a new port for each of up to five attempts. pid_ is set only
 * once the server answers, and the destructor relies on it to stop the process. HttpGet works
 * apart from the server object and collects body and headers through two callbacks.
 */
#include "StaticServer.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace sprout::testing {

namespace {

// The address leaves the port at 0, so bind lets the system choose one and getsockname reads it
// back. The port is released before returning, so another process can take it in between; the
// constructor's retries cover that.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(addr.sin_port);
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// libcurl may deliver a body in several pieces, so each is appended. Returning any other number
// than the bytes received would make it abort the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* reply) {
  auto& body = static_cast<HttpReply*>(reply)->body;
  body.insert(body.end(), data, data + size * count);
  return size * count;
}

// Gets one header line per call. "Content-Length: 5\r\n" is stored as headers["content-length"] =
// "5". The status line "HTTP/1.1 200 OK" and the closing blank line have no colon and are skipped,
// and a repeated name keeps its last value.
size_t OnHeader(char* data, size_t size, size_t count, void* reply) {
  const std::string line(data, size * count);
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(), ::tolower);
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    value.erase(value.find_last_not_of("\r\n") + 1);
    static_cast<HttpReply*>(reply)->headers[name] = value;
  }
  return size * count;
}

}  // namespace

StaticServer::StaticServer(const std::string& root, const std::string& serverConfig) {
  for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
    port_ = FreePort();
    const std::string p = prefix_.dir();
    // With daemon and master process off, the spawned process itself does the serving, so its pid
    // is the right one to signal and wait for. The paths point into the temp folder, which keeps
    // instances apart.
    WriteText(prefix_ / "nginx.conf",
              "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + p + "nginx.pid;\nerror_log " + p +
                  "error.log;\nevents { worker_connections 64; }\nhttp {\n  log_format timed '$uri $status $body_bytes_sent $request_time';\n  access_log " + p + "access.log timed;\n  default_type "
                  "application/octet-stream;\n  client_body_temp_path " + p + "body;\n  proxy_temp_path " + p +
                  "proxy;\n  fastcgi_temp_path " + p + "fastcgi;\n  uwsgi_temp_path " + p + "uwsgi;\n  scgi_temp_path " +
                  p + "scgi;\n  server {\n    listen 127.0.0.1:" + std::to_string(port_) + ";\n    root " + root +
                  ";\n" + serverConfig + "\n  }\n}\n");
    const std::string conf = prefix_ / "nginx.conf";
    std::vector<std::string> argv = {"/usr/sbin/nginx", "-p", p, "-c", conf};
    // These pointers lead into the strings of argv, which must not change until the spawn is done.
    // The list has to end in a null pointer.
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, raw[0], nullptr, nullptr, raw.data(), environ) != 0) throw std::runtime_error("cannot start nginx");
    // Waits up to 200 * 25 ms, about five seconds, per attempt.
    for (int i = 0; i < 200; ++i) {
      if (Accepts(port_)) {
        pid_ = pid;
        break;
      }
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) break;  // it gave up (port taken): try another
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // A result of 0 means the child still runs without having answered. If the loop already reaped
    // it, waitpid returns -1 here and nothing is killed.
    if (pid_ < 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
  if (pid_ < 0) throw std::runtime_error("nginx did not start: " + ReadText(prefix_ / "error.log"));
}

// Waiting for the exit leaves no zombie, and it lets nginx finish before prefix_ is destroyed and
// its folder removed.
StaticServer::~StaticServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::vector<std::string> StaticServer::AccessLog() const {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(ReadText(prefix_ / "access.log"));
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

HttpReply HttpGet(const std::string& url, const std::string& range) {
  HttpReply reply;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  if (!range.empty()) curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  // A failed transfer leaves status at 0, while an HTTP error such as 404 still counts as CURLE_OK
  // and sets it.
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_easy_cleanup(curl);
  return reply;
}

}  // namespace sprout::testing
