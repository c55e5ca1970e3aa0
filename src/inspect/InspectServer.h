#pragma once

#include <functional>
#include <memory>
#include <string>

namespace sprout::inspect {

// The inspector's HTTP and WebSocket endpoint on 127.0.0.1: the page's own
// files, and one WebSocket per open page at "/ws". Every request must carry the
// token, in the query
// ("?token=...") or in the cookie the page gets with its first answer; others
// get 403. One I/O thread serves every connection; the handlers run on it.
class InspectServer {
public:
  using MessageHandler = std::function<void(int session, std::string text)>;
  using SessionHandler = std::function<void(int session, bool open)>;

  InspectServer(std::string token, MessageHandler onMessage,
                SessionHandler onSession);
  ~InspectServer();
  InspectServer(const InspectServer &) = delete;
  InspectServer &operator=(const InspectServer &) = delete;

  // Binds 127.0.0.1:port (0: a free port) and starts the I/O thread. The bound
  // port, or 0 with the reason in *error.
  int Start(int port, std::string *error);
  // Closes every connection and joins the thread; the handlers are not called
  // afterwards.
  void Stop();

  // From any thread. A session that has fallen too far behind is dropped rather
  // than buffered.
  void Send(int session, std::string text);
  void Broadcast(std::string text);

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

} // namespace sprout::inspect
