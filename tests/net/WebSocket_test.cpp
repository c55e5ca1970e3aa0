/*
 * Tests WebSocket directly, without NetworkManager, against the Python peer. Open() starts a
 * socket whose handlers write into a Journal, and PumpUntil drains the main-thread queue until the
 * journal or the socket shows the expected state. The cases cover compression, sending at the
 * wrong time, a refused connection and certificate checks over TLS.
 */
#include "net/WebSocket.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "NetTestSupport.h"

namespace sprout {
namespace {

using testing::PumpUntil;
using testing::WebSocketPeer;

// What one socket reported, in order.
struct Journal {
  std::vector<std::string> events;
  std::vector<std::vector<uint8_t>> binary;
  // Set by both the close and the error handler, so a test waiting for the end does not hang on a
  // failure.
  bool finished = false;

  // The handlers keep a pointer to this journal, so it must outlive the socket's callbacks. Tests
  // declare the journal before the socket, which releases their socket pointer first.
  WebSocket::Handlers Handlers() {
    return {
        [this](WebSocket&) { events.push_back("open"); },
        [this](WebSocket&, std::string text) { events.push_back("text " + text); },
        [this](WebSocket&, std::vector<uint8_t> data) { binary.push_back(std::move(data)); },
        [this](WebSocket&, uint16_t code, std::string reason) {
          events.push_back("closed " + std::to_string(code) + " " + reason);
          finished = true;
        },
        [this](WebSocket&, std::string error) {
          events.push_back("error " + error);
          finished = true;
        },
    };
  }
};

std::shared_ptr<WebSocket> Open(const std::string& url, Journal& journal) {
  // The parse result is used unchecked, so `url` must be a valid absolute URL.
  auto ws = WebSocket::Create(*ParseAbsoluteUrl(url));
  ws->Open(journal.Handlers());
  return ws;
}

TEST(WebSocketTest, OffersPerMessageDeflateAndUsesItWhenTheServerAgrees) {
  for (bool deflate : {false, true}) {
    WebSocketPeer peer({.deflate = deflate});
    Journal journal;
    auto ws = Open(peer.Url("ext=1"), journal);
    // Two events are awaited: the opening, and the text in which the peer lists the extensions
    // that were offered and agreed.
    ASSERT_TRUE(PumpUntil([&] { return journal.events.size() >= 2; }));
    EXPECT_EQ(journal.events[0], "open");
    EXPECT_EQ(journal.events[1].rfind("text offered=permessage-deflate", 0), 0u) << journal.events[1];
    EXPECT_NE(journal.events[1].find("server_max_window_bits=15"), std::string::npos);
    EXPECT_NE(journal.events[1].find("client_max_window_bits=15"), std::string::npos);
    // The offer is made in both rounds, so the part after "|agreed=" is what tells whether
    // compression is in use.
    bool agreed = journal.events[1].find("|agreed=permessage-deflate") != std::string::npos;
    EXPECT_EQ(agreed, deflate);

    // A large, compressible message and a small one survive the trip either way.
    std::vector<uint8_t> big(100000, 'x'), small = {1, 2, 3};
    ws->Send(big);
    ws->Send(small);
    ASSERT_TRUE(PumpUntil([&] { return journal.binary.size() == 2; })) << journal.events.back() << " deflate " << deflate;
    EXPECT_EQ(journal.binary[0], big);
    EXPECT_EQ(journal.binary[1], small);
    ws->Close();
    ASSERT_TRUE(PumpUntil([&] { return journal.finished; }));
    // The close reason is empty, which leaves the trailing space.
    EXPECT_EQ(journal.events.back(), "closed 1000 ");
    EXPECT_FALSE(ws->IsOpen());
  }
}

TEST(WebSocketTest, SendingBeforeTheOpenOrAfterTheCloseFails) {
  WebSocketPeer peer;
  Journal journal;
  auto ws = Open(peer.Url(), journal);
  EXPECT_THROW(ws->Send({1}), std::runtime_error);
  ASSERT_TRUE(PumpUntil([&] { return ws->IsOpen(); }));
  ws->Close();
  // Sending fails as soon as Close has been called, before the closing handshake is reported.
  EXPECT_THROW(ws->Send({1}), std::runtime_error);
  ASSERT_TRUE(PumpUntil([&] { return journal.finished; }));
}

TEST(WebSocketTest, RefusedConnectionReportsAnError) {
  // Bind a port, then free it: nothing listens there.
  WebSocketPeer peer;
  std::string url = peer.Url();
  Journal journal;
  {
    WebSocketPeer other;
    // `other` is destroyed at the end of this block and its port is freed, while `url` still
    // points there.
    url = other.Url();
  }
  auto ws = Open(url, journal);
  ASSERT_TRUE(PumpUntil([&] { return journal.finished; }));
  // A refused connection gives a single error event, with no "open" before it and no "closed"
  // after it.
  ASSERT_EQ(journal.events.size(), 1u);
  EXPECT_EQ(journal.events[0].rfind("error connect: ", 0), 0u) << journal.events[0];
}

TEST(WebSocketTest, WssValidatesTheServerCertificateAndItsName) {
  testing::TestCertificates certs("IP:127.0.0.1,DNS:localhost");
  testing::TestCertificates stranger("IP:127.0.0.1");
  // The server keeps the certificate signed by the first authority for all cases. What changes is
  // the authority the client trusts and the host name it dials.
  WebSocketPeer peer({.certFile = certs.certFile, .keyFile = certs.keyFile});
  struct Case {
    const char* what;
    std::string trusted, host;
    bool opens;
  } cases[] = {
      {"trusted authority, matching address", certs.caFile, "127.0.0.1", true},
      {"trusted authority, matching name", certs.caFile, "localhost", true},
      {"unknown authority", stranger.caFile, "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    // OpenSSL takes its default trust file from this variable, so it is set before each connection
    // is opened.
    setenv("SSL_CERT_FILE", c.trusted.c_str(), 1);
    Journal journal;
    auto ws = Open(peer.Url("", c.host), journal);
    // Waiting for either result lets a wrong one fail the next check at once instead of running
    // into the timeout.
    ASSERT_TRUE(PumpUntil([&] { return journal.finished || ws->IsOpen(); })) << c.what;
    EXPECT_EQ(ws->IsOpen(), c.opens) << c.what;
    if (c.opens) {
      ws->Send({9, 8, 7});
      ASSERT_TRUE(PumpUntil([&] { return !journal.binary.empty(); })) << c.what;
      EXPECT_EQ(journal.binary[0], (std::vector<uint8_t>{9, 8, 7}));
    } else {
      EXPECT_NE(journal.events.back().find("error tls: "), std::string::npos) << journal.events.back();
    }
  }
  // The environment belongs to the whole process, so the variable is removed before other tests
  // open TLS connections.
  unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace sprout
