#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LoopbackHttpServer.h"
#include "TempFolder.h"
#include "WebRequestFixture.h"
#include "engine/WebRequest.h"

namespace sprout::engine {
namespace {

using namespace std::chrono_literals;
using testing::Gate;
using testing::LoopbackHttpServer;
using testing::QuietLog;
using testing::ReceivedRequest;
using testing::Reply;
using testing::SilentListener;
using testing::StepUntilDone;
using Clock = std::chrono::steady_clock;

// Answers the listener's first request with `body`, one byte every 150 ms,
// until the client goes.
std::thread TrickleBody(SilentListener &listener, std::string body) {
  return std::thread([&listener, body = std::move(body)] {
    int fd = listener.Accept();
    char buffer[4096];
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0)
        break;
      request.append(buffer, static_cast<size_t>(n));
    }
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n";
    ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
    for (char c : body) {
      std::this_thread::sleep_for(150ms);
      if (::send(fd, &c, 1, MSG_NOSIGNAL) != 1)
        break;
    }
    ::close(fd);
  });
}

class WebRequestTimeoutsTest : public ::testing::Test {
 protected:
  void SetUp() override { WebRequests::SetTimeouts({.connect = 300ms, .stall = 300ms}); }
  // The limits outlive the fixture, so without this reset later tests in the same process would
  // run with 300 ms.
  void TearDown() override { WebRequests::SetTimeouts({}); }

  // A GET of url fails as a connection error that says why, and not before the limit.
  static void ExpectFailsAfter(const std::string& url, std::chrono::milliseconds limit, const std::string& why) {
    auto request = WebRequest::Get(url);
    auto start = Clock::now();
    request->Send();
    ASSERT_TRUE(StepUntilDone(*request, 10s));
    // libcurl counts whole milliseconds on a clock of its own: it may give up a fraction of a
    // millisecond before ours says the limit has passed (seen in an optimised build).
    EXPECT_GE(Clock::now() - start, limit - 2ms);
    EXPECT_EQ(WebRequestResultName(request->Result()), "ConnectionError");
    EXPECT_NE(request->Error().find(why), std::string::npos) << request->Error();
    EXPECT_EQ(WebRequests::InFlight(), 0u);
  }

  QuietLog quiet;
};

TEST_F(WebRequestTimeoutsTest, AServerThatTakesTheConnectionAndNeverAnswersFailsAsStalled) {
  SilentListener silent;
  ExpectFailsAfter(silent.Url("/app-info"), 300ms, "Stalled: no data for 0.3 s");
}

TEST_F(WebRequestTimeoutsTest, ABodyThatStopsHalfwayFailsAndLeavesNoFile) {
  testing::TempFolder folder;
  for (bool toFile : {false, true}) {
    SCOPED_TRACE(toFile ? "to a file" : "to memory");
    // Declared before the server, so it is destroyed after it: the handler uses the gate by
    // reference.
    Gate gate;
    LoopbackHttpServer server([&](const ReceivedRequest&) {
      Reply reply{200, "OK", {}, std::string(64 * 1024, 'h'), {}};
      reply.betweenHalves = [&] { gate.Wait(); };
      return reply;
    });
    auto request = WebRequest::Get(server.Url("/big.bytes"));
    if (toFile) request->SetDownloadFile(folder / "big.bytes");
    request->Send();
    ASSERT_TRUE(StepUntilDone(*request, 10s));
    // Lets the handler go on; otherwise it would sit in Wait for up to 10 s.
    gate.Open();
    EXPECT_EQ(WebRequestResultName(request->Result()), "ConnectionError");
    EXPECT_NE(request->Error().find("Stalled"), std::string::npos) << request->Error();
    // Only the first half of the 64 KiB came through. It still counts as downloaded, though Data
    // and the folder stay empty.
    EXPECT_EQ(request->DownloadedBytes(), 32u * 1024);
    EXPECT_EQ(request->Data(), "");
    EXPECT_TRUE(testing::FileNames(folder.Path()).empty());
  }
}

// One byte every 150 ms for 3 s, never 300 ms without data: the low-speed
// rule, or the request's deadline, ends it all the same.
TEST_F(WebRequestTimeoutsTest, ATrickleFailsUnderTheLowSpeedRuleOrItsDeadline) {
  struct Case {
    const char *what;
    WebTimeouts timeouts;
    std::chrono::milliseconds deadline;
    std::chrono::milliseconds notBefore;
    const char *why;
  } cases[] = {
      {"low speed",
       {.connect = 300ms,
        .stall = 300ms,
        .lowSpeedBytes = 100,
        .lowSpeedWindow = 1s},
       0ms,
       1s,
       "Too slow: under 100 bytes a second for 1 s from "},
      {"deadline",
       {.connect = 300ms, .stall = 300ms, .lowSpeedBytes = 0},
       700ms,
       700ms,
       "Past its deadline of 0.7 s: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WebRequests::SetTimeouts(c.timeouts);
    SilentListener listener;
    std::thread trickle = TrickleBody(listener, std::string(20, 't'));
    auto request = WebRequest::Get(listener.Url("/list.bytes"));
    request->SetDeadline(c.deadline);
    const auto start = Clock::now();
    request->Send();
    const bool done = StepUntilDone(*request, 10s);
    const auto took = Clock::now() - start;
    trickle.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(WebRequestResultName(request->Result()), "ConnectionError");
    EXPECT_NE(request->Error().find(c.why), std::string::npos)
        << request->Error();
    // libcurl's clock may end it a few milliseconds before ours says.
    EXPECT_GE(took + 50ms, c.notBefore);
    EXPECT_LT(took, 2500ms);
  }
}

// One byte every 150 ms for 900 ms: slow, but never 300 ms without data.
TEST_F(WebRequestTimeoutsTest, ATrickleLongerThanTheStallLimitStillArrives) {
  SilentListener listener;
  const std::string body = "trickle";
  std::thread trickle = TrickleBody(listener, body);
  auto request = WebRequest::Get(listener.Url("/slow.bytes"));
  auto start = Clock::now();
  request->Send();
  bool done = StepUntilDone(*request, 10s);
  auto took = Clock::now() - start;
  trickle.join();
  ASSERT_TRUE(done);
  EXPECT_EQ(WebRequestResultName(request->Result()), "Success") << request->Error();
  EXPECT_EQ(request->Data(), body);
  EXPECT_GE(took, 900ms);
}

TEST_F(WebRequestTimeoutsTest, AConnectThatGetsNoAnswerFailsAfterTheConnectLimit) {
  // A listener whose queue is full drops further connection attempts without a word.
  SilentListener full(0);
  std::vector<int> fillers;
  // Nobody accepts these connections, so they stay in the queue and fill it. The sockets are
  // non-blocking because a connect that finds the queue full would otherwise hold up the test.
  for (int i = 0; i < 4; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(full.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers.push_back(fd);
  }
  // Gives the kernel time to queue the fillers before the request under test tries to connect.
  std::this_thread::sleep_for(50ms);
  // The stall limit is moved out of the way, so that only the connect limit can end the request
  // after 0.3 s.
  WebRequests::SetTimeouts({.connect = 300ms, .stall = 5s});
  ExpectFailsAfter(full.Url("/app-info"), 300ms, "Connect timed out after 0.3 s");
  for (int fd : fillers) ::close(fd);
}

}  // namespace
}  // namespace sprout::engine
