/*
 * Connects an HTTPSocketRequest to the WebSocket peer through a Python proxy process, once in
 * plain mode and once over TLS. The proxy is set globally before Connect, and the test then
 * follows the connection through the recorded events, the proxy's output and the echoed frames.
 */
#include <gtest/gtest.h>

#include "ConnectionFixture.h"
#include "net/HTTPSocketRequest.h"
#include "net/HttpProxy.h"

namespace sprout {
namespace {

using testing::ChildProcess;
using testing::PeerMode;
using testing::PumpUntil;

// With a global proxy, the connection goes through a CONNECT tunnel that carries the proxy's
// credentials, for ws and wss alike.
class ProxyTest : public testing::ConnectionTest {
 protected:
  void TearDown() override {
    // The proxy setting is global, so it is cleared here to keep later tests in the same process
    // from using a proxy that is gone.
    HttpProxy::SetGlobal(std::nullopt);
    ConnectionTest::TearDown();
  }
  int StartProxy(ChildProcess& proxy) {
    auto port = proxy.ReadLineStartingWith("PORT ");
    // Zero means the proxy printed no port.
    return port ? std::stoi(*port) : 0;
  }
  std::string PeerAuthority() {
    std::string url = Peer().Url();
    return url.substr(url.find("//") + 2, url.rfind('/') - url.find("//") - 2);
  }
  std::vector<std::string> frames;
  HTTPSocketRequest socket{[this](int32_t protocol, std::vector<uint8_t>) { frames.push_back(std::to_string(protocol)); }};
};

TEST_P(ProxyTest, TunnelsThroughTheProxyWithItsCredentials) {
  ChildProcess proxy({"/usr/bin/python3", std::string(SPROUT_SOURCE_DIR) + "/tests/net/peers/connect_proxy.py",
                      "--auth", "Basic dXNlcjpwdw=="});
  HttpProxy::SetGlobal(HttpProxy{"127.0.0.1", uint16_t(StartProxy(proxy)), "user", "pw"});
  socket.Connect(Peer().Url());
  ASSERT_TRUE(WaitForEvents(1));
  ASSERT_EQ(events[0], "100");
  EXPECT_EQ(proxy.ReadLineStartingWith("TUNNEL "), PeerAuthority() + " AUTH Basic dXNlcjpwdw==");
  socket.Send(12);
  ASSERT_TRUE(PumpUntil([&] { return frames.size() == 1; }));
  EXPECT_EQ(frames[0], "12");
}

TEST_P(ProxyTest, AProxyRefusalIsAConnectionError) {
  ChildProcess proxy({"/usr/bin/python3", std::string(SPROUT_SOURCE_DIR) + "/tests/net/peers/connect_proxy.py",
                      "--auth", "Basic c29tZW9uZTplbHNl"});
  // This proxy was started with a different --auth value, so the same user and password are
  // answered with 407.
  HttpProxy::SetGlobal(HttpProxy{"127.0.0.1", uint16_t(StartProxy(proxy)), "user", "pw"});
  socket.Connect(Peer().Url());
  ASSERT_TRUE(WaitForEvents(1));
  EXPECT_EQ(events[0].rfind("102 proxy answered 407", 0), 0u) << events[0];
  EXPECT_FALSE(socket.IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Peers, ProxyTest, ::testing::Values(PeerMode::Plain, PeerMode::Tls), testing::PeerModeName);

}  // namespace
}  // namespace sprout
