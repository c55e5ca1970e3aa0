#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "inspect/FrameFigures.h"

namespace sprout::engine {
class WorkerThreads;
}

namespace sprout::inspect {

class InspectServer;
class LogTail;

// The live inspector: serves the page on 127.0.0.1 and, between frames on the
// main thread, answers what the open pages ask (tree, node fields, field edits,
// console lines, picks) and sends them what is due (log lines as they come,
// figures, the tree when it changed, snapshots while a page asks for them).
// Made only when asked for: nothing of it runs otherwise.
class Inspector {
public:
  struct Options {
    int port = 0; // 0: a free port
    std::chrono::milliseconds consoleLimit{2000};
  };

  // Binds, starts serving and hooks into the frame loop; null with `error` when
  // the port cannot be had.
  static std::unique_ptr<Inspector> Start(const Options &options,
                                          std::string &error);
  ~Inspector();
  Inspector(const Inspector &) = delete;
  Inspector &operator=(const Inspector &) = delete;

  // The page's address, with its token.
  const std::string &Url() const { return url_; }
  int Port() const { return port_; }
  const std::string &Token() const { return token_; }

  // One step between frames; the frame loop calls it.
  void Step();

private:
  using Clock = std::chrono::steady_clock;
  struct Event {
    enum Kind { Open, Close, Message } kind;
    int session;
    std::string text;
  };
  struct Page {
    uint64_t selected = 0;
    std::string lastDetails;
    bool wantsSnapshot = false;
  };

  explicit Inspector(const Options &options);

  void Queue(Event event);
  void Opened(int session);
  void Handle(int session, const std::string &text);
  void Reply(int session, const nlohmann::json &message);
  void Select(int session, uint64_t id);
  void SendDetails(int session, Page &page, bool always);
  void SendSnapshots();

  Options options_;
  std::string token_;
  std::string url_;
  int port_ = 0;
  std::shared_ptr<InspectServer> server_;
  std::unique_ptr<LogTail> logTail_;
  // One snapshot is encoded at a time; the thread goes before the server.
  std::shared_ptr<std::atomic<bool>> encoding_ =
      std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<engine::WorkerThreads> encoder_;
  int hook_ = 0;

  std::mutex eventsMutex_;
  std::vector<Event> events_;

  std::map<int, Page> pages_;
  std::string lastTree_;
  FrameFigures figures_;
  Clock::time_point nextTree_{}, nextSnapshot_{};
};

} // namespace sprout::inspect
