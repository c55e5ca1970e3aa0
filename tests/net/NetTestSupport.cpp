/*
 * Gives the network tests child processes, throw-away TLS certificates, a pump for the main thread
 * queue and hex conversion. A child's standard output is split into lines by a reader thread and
 * handed to the test through a queue under a mutex. The WebSocket peer is such a child: a Python
 * script whose printed port must be read before a URL can be built. Certificates are made with
 * openssl in a temporary directory that goes away with its object.
 */
#include "NetTestSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "engine/MainThreadQueue.h"

extern char** environ;

namespace sprout::testing {

// The program in argv[0] needs a path, since posix_spawn doesn't search PATH.
ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  // The argument array has to end with a null pointer.
  args.push_back(nullptr);
  int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its copy of the write end; otherwise the reader would never see end of
  // file when the child exits.
  close(pipeFds[1]);
  out_ = pipeFds[0];
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  reader_ = std::thread([this] { Collect(); });
}

// The order matters: the child's exit closes the write end, that ends the reader's loop, and only
// after the join is the descriptor closed that the reader was using.
ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (reader_.joinable()) reader_.join();
  if (out_ >= 0) close(out_);
}

void ChildProcess::Collect() {
  std::string partial;
  char buf[65536];
  ssize_t n;
  while ((n = read(out_, buf, sizeof buf)) > 0) {
    partial.append(buf, size_t(n));
    std::lock_guard lock(mutex_);
    // One read may bring several lines or part of one: "a\nb\nc" queues "a" and "b" and keeps "c"
    // for the next read.
    for (size_t nl; (nl = partial.find('\n')) != std::string::npos; partial.erase(0, nl + 1))
      lines_.push_back(partial.substr(0, nl));
    arrived_.notify_all();
  }
  std::lock_guard lock(mutex_);
  // Wakes waiting readers, so they need not sit out their time-out once the child's output has
  // ended.
  ended_ = true;
  arrived_.notify_all();
}

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  arrived_.wait_for(lock, timeout, [&] { return !lines_.empty() || ended_; });
  // Lines queued before the output ended are still handed out; nullopt means the queue is empty
  // after the time-out or the end.
  if (lines_.empty()) return std::nullopt;
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

std::optional<std::string> ChildProcess::ReadLineStartingWith(const std::string& prefix,
                                                               std::chrono::milliseconds timeout) {
  // One deadline covers the whole search, so lines that don't match can't extend it. Those lines
  // are taken off the queue for good, and a match comes back without its prefix.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (auto line = ReadLine(std::chrono::duration_cast<std::chrono::milliseconds>(
             deadline - std::chrono::steady_clock::now()))) {
    if (line->rfind(prefix, 0) == 0) return line->substr(prefix.size());
  }
  return std::nullopt;
}

std::vector<std::string> WebSocketPeer::Command(const Options& options) {
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(SPROUT_SOURCE_DIR) + "/tests/net/peers/ws_peer.py"};
  if (options.deflate) argv.push_back("--deflate");
  if (!options.certFile.empty()) argv.insert(argv.end(), {"--tls", options.certFile, options.keyFile});
  return argv;
}

WebSocketPeer::WebSocketPeer(Options options)
    : secure_(!options.certFile.empty()), process_(Command(options)) {
  auto port = process_.ReadLineStartingWith("PORT ", std::chrono::seconds(20));
  if (!port) throw std::runtime_error("the WebSocket peer did not start");
  port_ = std::stoi(*port);
}

std::string WebSocketPeer::Url(const std::string& script, const std::string& host) const {
  // With port 4000 and script "bin=00" the URL ends in ":4000/?bin=00"; the script is inserted as
  // it is, without escaping.
  return std::string(secure_ ? "wss" : "ws") + "://" + host + ":" + std::to_string(port_) + "/" +
         (script.empty() ? "" : "?" + script);
}

static void Run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

TestCertificates::TestCertificates(const std::string& names) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char pattern[] = "/tmp/sprout-certs-XXXXXX";
  dir = mkdtemp(pattern);
  caFile = dir + "/ca.pem";
  certFile = dir + "/server.pem";
  keyFile = dir + "/server.key";
  // The authority comes first because its key signs the server's request in the last step. Each
  // command changes directory again, since each runs in a shell of its own.
  Run("cd " + dir + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=SproutTestCA");
  Run("cd " + dir + " && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj /CN=server");
  Run("cd " + dir + " && printf 'subjectAltName=" + names + "' > ext.cnf && openssl x509 -req -in server.csr -CA ca.pem "
      "-CAkey ca.key -CAcreateserial -out server.pem -days 2 -extfile ext.cnf");
}

TestCertificates::~TestCertificates() { std::filesystem::remove_all(dir); }

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the deadline, so one that already holds succeeds without
  // draining anything. The thread sleeps only when the queue had nothing to run.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (engine::MainThreadQueue::Instance().Drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // An odd digit at the end is ignored: "414" gives the single byte 0x41. Adding to i rather than
  // subtracting from the size keeps the test correct for an empty string.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

}  // namespace sprout::testing
