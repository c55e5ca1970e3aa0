/*
 * Runs a small HTTP server as a child process and reads back what it received through files in a
 * shared folder. The constructor returns only when the child has written its port, so Url() is
 * usable at once. The destructor ends the child.
 */
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sprout::testing {

// The Python recorder of tests/diagnostics/recording_server.py, started on a free loopback port
// for one test and stopped with it.
class RecordingServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string contentType;
    std::string body;
  };

  explicit RecordingServer(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    const std::string script = std::string(SPROUT_SOURCE_DIR) + "/tests/diagnostics/recording_server.py";
    pid_ = fork();
    if (pid_ == 0) {
      // On success execlp does not return. If it fails, _exit leaves the child without running the
      // exit handlers or flushing the buffers copied from the test process.
      execlp("python3", "python3", script.c_str(), folder_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The port file is the sign that the server is ready; it is looked for every 10 ms, for up to
    // 10 seconds.
    while (!std::filesystem::exists(folder_ / "port")) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("recording server did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    port_ = std::stoi(Read(folder_ / "port"));
  }
  ~RecordingServer() {
    kill(pid_, SIGTERM);
    // Waiting after the signal collects the child, so no zombie process stays behind.
    waitpid(pid_, nullptr, 0);
  }
  // A copy would signal and wait for the same process a second time.
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // Requests are numbered from 1 without gaps, as 0001.meta with 0001.body, so the first missing
  // number ends the list. The files are read afresh on each call, and a test can poll this while
  // frames run.
  std::vector<Request> Received() const {
    std::vector<Request> requests;
    for (int n = 1;; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "%04d", n);
      auto meta = folder_ / (std::string(name) + ".meta");
      if (!std::filesystem::exists(meta)) break;
      std::istringstream lines(Read(meta));
      Request request;
      std::getline(lines, request.method);
      std::getline(lines, request.path);
      std::getline(lines, request.contentType);
      request.body = Read(folder_ / (std::string(name) + ".body"));
      requests.push_back(std::move(request));
    }
    return requests;
  }

 private:
  // A file that cannot be opened gives an empty string.
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace sprout::testing
