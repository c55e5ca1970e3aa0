#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NetTestSupport.h"
#include "net/Protocal.h"
#include "scripting/EventDispatcher.h"

namespace sprout::testing {

// The three ways the game server can be reached: plain, with per-message deflate, and over TLS
// with a throw-away authority the test trusts.
enum class PeerMode { Plain, Deflate, Tls };

inline std::string PeerModeName(const ::testing::TestParamInfo<PeerMode>& info) {
  switch (info.param) {
    case PeerMode::Plain: return "Plain";
    case PeerMode::Deflate: return "Deflate";
    case PeerMode::Tls: return "Tls";
  }
  return "?";
}

// Records every event raised under "NetworkEventKey" as "code text" (text only when present).
class ConnectionTest : public ::testing::TestWithParam<PeerMode> {
 protected:
  void SetUp() override {
    WebSocketPeer::Options options;
    if (GetParam() == PeerMode::Deflate) options.deflate = true;
    if (GetParam() == PeerMode::Tls) {
      certs_ = std::make_unique<TestCertificates>("IP:127.0.0.1");
      setenv("SSL_CERT_FILE", certs_->caFile.c_str(), 1);
      options.certFile = certs_->certFile;
      options.keyFile = certs_->keyFile;
    }
    peer_ = std::make_unique<WebSocketPeer>(options);
    EventDispatcher::Instance().AddEventListener(Protocal::NetworkEventKey, EventListener([this](const EventArgs& args) {
      std::string line = std::to_string(int(args.at(0).Number()));
      if (args.size() > 1) line += " " + args[1].String();
      events.push_back(line);
    }));
  }
  void TearDown() override {
    EventDispatcher::Instance().RemoveEventListener(Protocal::NetworkEventKey);
    unsetenv("SSL_CERT_FILE");
  }

  bool WaitForEvents(size_t count) {
    return PumpUntil([&] { return events.size() >= count; });
  }

  WebSocketPeer& Peer() { return *peer_; }

  std::vector<std::string> events;

 private:
  std::unique_ptr<TestCertificates> certs_;
  std::unique_ptr<WebSocketPeer> peer_;
};

}  // namespace sprout::testing
