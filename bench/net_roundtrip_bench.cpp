// Echo round trips through the real game-server connection (outside the one-per-frame dispatch)
// against the local game server, and the same exchange by Python's websockets client in the same
// run.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/serve/GameServer.h"
#include "engine/MainThreadQueue.h"
#include "net/HTTPSocketRequest.h"

namespace {

// Measures echo round trips one at a time, so the time reflects latency per message, not
// throughput of a full pipe. The main thread both sends and drains the queue, and the socket's
// callback counts the echoes. The connection closes before the Python client starts as a child
// process on the same URL, so the two timed runs don't overlap.
constexpr int kMessages = 100'000;

double PythonSeconds(const std::string& url) {
  std::string command = "/usr/bin/python3 " SPROUT_SOURCE_DIR "/tests/net/peers/echo_client.py " + url + " " +
                        std::to_string(kMessages);
  // Gives -1 when the pipe can't open, the child exits with a nonzero status or it prints no line;
  // main takes a value of zero or less as failure.
  FILE* out = popen(command.c_str(), "r");
  if (!out) return -1;
  char line[64] = {};
  bool read = std::fgets(line, sizeof line, out) != nullptr;
  return pclose(out) == 0 && read ? std::stod(line) : -1;
}

}  // namespace

int main() {
  sprout::serve::GameServer server;
  std::string error;
  // Port 0 asks for a free port, and the returned number goes into the URL.
  int port = server.Start("127.0.0.1", 0, &error);
  if (!port) return std::fprintf(stderr, "game server: %s\n", error.c_str()), 1;
  std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/";

  auto& queue = sprout::engine::MainThreadQueue::Instance();
  queue.BindToCurrentThread();
  int echoes = 0;
  sprout::HTTPSocketRequest socket([&](int32_t, std::vector<uint8_t>) { ++echoes; });
  socket.Connect(url);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!socket.IsConnected() && std::chrono::steady_clock::now() < deadline) queue.Drain();
  if (!socket.IsConnected()) return std::fprintf(stderr, "could not connect to %s\n", url.c_str()), 1;

  std::vector<uint8_t> body(16, 'x');
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kMessages; ++i) {
    socket.Send(100, body);
    // Holds one message in flight: after the send at i = 0 the loop ends once echoes is 1.
    while (echoes <= i)
      if (queue.Drain() == 0) std::this_thread::yield();
  }
  double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  socket.Close();

  double python = PythonSeconds(url);
  std::printf("round trip through the connection: %d echoes in %.3f s, %.0f messages/s\n", kMessages, ours,
              kMessages / ours);
  if (python <= 0) return std::fprintf(stderr, "the Python websockets client did not finish\n"), 1;
  std::printf("Python websockets client, same exchange: %.3f s, %.0f messages/s; ours / Python time = %.2f\n", python,
              kMessages / python, ours / python);
  return 0;
}
