// The endpoint alone: who gets in, which files it serves, and how pages come
// and go.
#include "inspect/InspectServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <vector>

#include "inspect/PageClient.h"

namespace sprout::inspect {
namespace {

using testing::PageClient;
using testing::StatusLine;
namespace asio = testing::asio;
namespace beast = testing::beast;

// Every server here is built with this token, and a client shows it either in the query or in the
// sprout_inspect cookie.
constexpr const char *kToken = "0123456789abcdef0123456789abcdef";

// What the server reported, from its I/O thread.
struct Reports {
  // Guards both vectors, which the server's callbacks fill while the test's own thread reads them.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int, std::string>> messages;
  // Session id with true for opened and false for closed, so a page that came and went leaves two
  // entries.
  std::vector<std::pair<int, bool>> sessions;

  // `done` runs with the mutex held, so it must read the vectors directly: calling Sessions() or
  // Messages() inside it would lock the same non-recursive mutex twice. The result is false when
  // the condition still fails after 10 s.
  bool WaitFor(const std::function<bool()> &done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), done);
  }
  // Copies taken under the lock: the I/O thread may be adding to them.
  std::vector<std::pair<int, bool>> Sessions() {
    std::lock_guard lock(mutex);
    return sessions;
  }
  std::vector<std::pair<int, std::string>> Messages() {
    std::lock_guard lock(mutex);
    return messages;
  }
};

class InspectServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    server = std::make_unique<InspectServer>(
        kToken,
        [this](int session, std::string text) {
          // The lock covers the append and the notify, so a waiter wakes to a complete entry.
          std::lock_guard lock(reports.mutex);
          reports.messages.emplace_back(session, std::move(text));
          reports.changed.notify_all();
        },
        [this](int session, bool open) {
          std::lock_guard lock(reports.mutex);
          reports.sessions.emplace_back(session, open);
          reports.changed.notify_all();
        });
    std::string error;
    // Port 0 lets the system choose a free port, and Start returns the chosen one, so tests don't
    // collide over a fixed number.
    port = server->Start(0, &error);
    ASSERT_GT(port, 0) << error;
  }

  // Declared before the server and therefore destroyed after it: the callbacks write here through
  // `this` for as long as the server may call them.
  Reports reports;
  std::unique_ptr<InspectServer> server;
  int port = 0;
};

TEST_F(InspectServerTest, OnlyRequestsWithTheTokenGetThePageFiles) {
  const std::string token = std::string("token=") + kToken;
  // A whole header line with its line end. The stylesheet case cuts the first 8 characters,
  // "Cookie: ", to put the pair behind another cookie.
  const std::string cookie =
      std::string("Cookie: sprout_inspect=") + kToken + "\r\n";
  // The first five cases lack a valid token and get 403, the socket upgrade among them. With the
  // token, a known file gives 200, any other path here 404, and a POST 405. A plain GET of /ws is
  // a 404 too, as it asks for no upgrade.
  struct Case {
    std::string request;
    const char *status;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "403"},
      {"GET /?token=wrong HTTP/1.1\r\nHost: x\r\n\r\n", "403"},
      {"GET /?token=" + std::string(kToken).substr(1) +
           " HTTP/1.1\r\nHost: x\r\n\r\n",
       "403"},
      {"GET /inspect.js HTTP/1.1\r\nHost: x\r\nCookie: "
       "sprout_inspect=nope\r\n\r\n",
       "403"},
      {"GET /ws HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: "
       "upgrade\r\nSec-WebSocket-Key: "
       "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
       "403"},
      {"GET /?" + token + " HTTP/1.1\r\nHost: x\r\n\r\n", "200"},
      {"GET /index.html?" + token + " HTTP/1.1\r\nHost: x\r\n\r\n", "200"},
      {"GET /inspect.js HTTP/1.1\r\nHost: x\r\n" + cookie + "\r\n", "200"},
      {"GET /inspect.css HTTP/1.1\r\nHost: x\r\nCookie: a=b; " +
           cookie.substr(8) + "\r\n",
       "200"},
      // Nothing outside the page's own files, however the path is spelled.
      {"GET /../../etc/passwd?" + token + " HTTP/1.1\r\nHost: x\r\n\r\n",
       "404"},
      {"GET /%2e%2e/%2e%2e/etc/passwd?" + token +
           " HTTP/1.1\r\nHost: x\r\n\r\n",
       "404"},
      {"GET //etc/passwd?" + token + " HTTP/1.1\r\nHost: x\r\n\r\n", "404"},
      {"GET /index.html/../../CMakeLists.txt?" + token +
           " HTTP/1.1\r\nHost: x\r\n\r\n",
       "404"},
      {"GET /ws?" + token + " HTTP/1.1\r\nHost: x\r\n\r\n", "404"},
      {"POST /?" + token +
           " HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\nhi",
       "405"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.request);
    std::string answer = StatusLine(port, c.request);
    // "HTTP/1.1 " is 9 characters and the code 3, so 12 characters hold exactly what is compared;
    // the reason phrase after them is left free.
    EXPECT_EQ(answer.substr(0, 12), std::string("HTTP/1.1 ") + c.status)
        << answer;
  }
}

TEST_F(InspectServerTest,
       ThePageWithTheTokenInItsAddressGetsTheCookieItsFilesNeed) {
  // StatusLine reads up to the blank line that ends the headers, so the answer holds the header
  // fields as well as the status.
  std::string answer = StatusLine(port, "GET /?token=" + std::string(kToken) +
                                            " HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(answer.find(std::string("Set-Cookie: sprout_inspect=") + kToken),
            std::string::npos)
      << answer;
  // HttpOnly keeps the page's scripts from reading the token out of the cookie.
  EXPECT_NE(answer.find("HttpOnly"), std::string::npos) << answer;
  EXPECT_NE(answer.find("text/html"), std::string::npos) << answer;
}

TEST_F(InspectServerTest, ListensOnLoopbackOnly) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  beast::error_code ec;
  // Any address of this machine other than 127.0.0.1 finds nothing listening.
  socket.connect(
      {asio::ip::make_address("127.0.0.2"), static_cast<unsigned short>(port)},
      ec);
  EXPECT_TRUE(ec) << "connected through 127.0.0.2";
}

TEST_F(InspectServerTest, TwoPagesEachGetTheirOwnAndBothGetBroadcasts) {
  PageClient first(port, kToken), second(port, kToken);
  // A finished handshake on the client's side doesn't mean the server's callback has run yet, so
  // the ids are read only after both reports are in.
  ASSERT_TRUE(reports.WaitFor([&] { return reports.sessions.size() == 2; }));
  auto opened = reports.Sessions();
  int firstId = opened[0].first, secondId = opened[1].first;
  EXPECT_NE(firstId, secondId);

  first.Send({{"op", "from-first"}});
  ASSERT_TRUE(reports.WaitFor([&] { return reports.messages.size() == 1; }));
  auto messages = reports.Messages();
  EXPECT_NE(messages[0].second.find("from-first"), std::string::npos);
  // The sender's id comes from the message itself, so what follows doesn't depend on which page
  // was reported open first.
  int sender = messages[0].first;
  int other = sender == firstId ? secondId : firstId;

  server->Send(other, R"({"type":"only","to":"other"})");
  server->Broadcast(R"({"type":"all"})");
  // Messages arrive on the client's own thread, so this polls: 1000 tries 5 ms apart, at least 5 s
  // in all, then null.
  auto wait = [](PageClient &page, const char *type) {
    for (int i = 0; i < 1000; ++i) {
      if (auto m = page.Take(type); !m.is_null())
        return m;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return nlohmann::json();
  };
  EXPECT_FALSE(wait(first, "all").is_null());
  EXPECT_FALSE(wait(second, "all").is_null());
  PageClient &senderPage = sender == firstId ? first : second;
  PageClient &otherPage = &senderPage == &first ? second : first;
  EXPECT_FALSE(wait(otherPage, "only").is_null());
  // Looked at once without waiting, but after the broadcast, which was sent later than "only", has
  // already reached this page.
  EXPECT_TRUE(senderPage.Take("only").is_null());
}

TEST_F(InspectServerTest, APageThatDropsIsReportedClosedAndTheOthersGoOn) {
  auto first = std::make_unique<PageClient>(port, kToken);
  PageClient second(port, kToken);
  ASSERT_TRUE(reports.WaitFor([&] { return reports.sessions.size() == 2; }));
  int dropped = reports.Sessions()[0].first;
  first->Close();
  first.reset();
  // Two opens and one close make three entries, so the close is the one at index 2.
  ASSERT_TRUE(reports.WaitFor([&] { return reports.sessions.size() == 3; }));
  EXPECT_EQ(reports.Sessions()[2], std::make_pair(dropped, false));
  // Sending to the gone page is harmless; the other still hears.
  server->Send(dropped, R"({"type":"late"})");
  server->Broadcast(R"({"type":"still"})");
  nlohmann::json got;
  for (int i = 0; i < 1000 && got.is_null(); ++i) {
    got = second.Take("still");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(got.is_null());
}

TEST_F(InspectServerTest, StopClosesOpenPagesAndCallsNothingAfterwards) {
  PageClient page(port, kToken);
  ASSERT_TRUE(reports.WaitFor([&] { return reports.sessions.size() == 1; }));
  server->Stop();
  // Counted after Stop has returned: closes reported during Stop are allowed, and anything added
  // later fails the test.
  size_t seen = reports.Sessions().size();
  server->Broadcast(
      R"({"type":"after"})"); // no thread to take it: dropped, not crashed
  page.Close();
  // Gives a late callback, which the client's close might provoke, time to show up before the
  // counts are compared.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(reports.Sessions().size(), seen);
  EXPECT_TRUE(page.Take("after").is_null());
}

} // namespace
} // namespace sprout::inspect
