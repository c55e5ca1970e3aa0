#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <optional>
#include <string>
#include <vector>

namespace sprout::testing {

// A child process whose stdout the test reads line by line; killed and reaped on destruction. A
// thread keeps reading its output so a chatty child never blocks on a full pipe.
class ChildProcess {
 public:
  explicit ChildProcess(const std::vector<std::string>& argv);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line without its newline, or nothing when none came in time or the child ended.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The next line starting with `prefix` (the prefix cut off), skipping others.
  std::optional<std::string> ReadLineStartingWith(const std::string& prefix,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  void Collect();

  pid_t pid_ = -1;
  int out_ = -1;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::string> lines_;
  bool ended_ = false;
  std::thread reader_;
};

// The independent WebSocket server of the tests (Python's websockets) on 127.0.0.1.
class WebSocketPeer {
 public:
  struct Options {
    bool deflate = false;
    std::string certFile, keyFile;  // both set: wss
  };
  explicit WebSocketPeer(Options options);
  WebSocketPeer() : WebSocketPeer(Options{}) {}

  // "ws://127.0.0.1:PORT/?script" (wss when TLS is on; `host` replaces 127.0.0.1).
  std::string Url(const std::string& script = "", const std::string& host = "127.0.0.1") const;
  ChildProcess& Output() { return process_; }

 private:
  std::vector<std::string> Command(const Options& options);
  bool secure_;
  ChildProcess process_;
  int port_ = 0;
};

// A throw-away certificate authority and a server certificate it signed, made with openssl.
struct TestCertificates {
  // `names` go into the server certificate's subjectAltName, e.g. "IP:127.0.0.1,DNS:localhost".
  explicit TestCertificates(const std::string& names);
  ~TestCertificates();
  std::string dir, caFile, certFile, keyFile;
};

// Drains the main-thread queue until `done` holds or the time runs out; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

std::string Hex(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> FromHex(const std::string& hex);

}  // namespace sprout::testing
