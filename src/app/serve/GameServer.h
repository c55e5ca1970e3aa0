#pragma once

#include <memory>
#include <string>

namespace sprout::serve {

// A WebSocket game server for local play and tests. It speaks the game's framing (a 4-byte body
// length, a 4-byte protocol number, the body, big-endian) in binary messages: every frame comes
// back as it was, and a few protocol numbers start the scripted exchange of docs/serve.md.
class GameServer {
 public:
  // Protocol numbers of the scripted exchange.
  static constexpr int kHello = 1;     // body: a name; answered with kWelcome "hello, <name>"
  static constexpr int kWelcome = 2;
  static constexpr int kBurst = 3;     // body: a 4-byte count N; answered with N kBurstItem frames in one message
  static constexpr int kBurstItem = 4; // body: the 4-byte index
  static constexpr int kBye = 5;       // the server closes with 1000 "bye"

  GameServer();
  ~GameServer();
  GameServer(const GameServer&) = delete;
  GameServer& operator=(const GameServer&) = delete;

  // Binds and serves on a thread of its own; port 0 picks a free port. Returns the bound port, or
  // 0 with the reason in *error.
  int Start(const std::string& bindAddress, int port, std::string* error = nullptr);
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sprout::serve
