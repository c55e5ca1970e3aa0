/*
 * Checks how NetworkManager queues messages, paces them by frame and forwards connection events,
 * against a real WebSocket peer. The fixture records each received message with the frame it came
 * in and each event as text, and tests run frames one at a time to see what a single frame does. A
 * message on the wire is a four-byte body length, a four-byte protocol number and the body, both
 * numbers big-endian. So 00000001 00000002 79 is protocol 2 with the body "y".
 */
#include "net/NetworkManager.h"

#include <gtest/gtest.h>

#include <thread>

#include "NetTestSupport.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "engine/Time.h"
#include "net/NetworkEvents.h"
#include "net/Protocal.h"

namespace sprout {
namespace {

using testing::FromHex;
using testing::Hex;
using testing::WebSocketPeer;

class NetworkManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Loop::Instance().Reset();
    engine::Loop::Instance().SetUncapped(true);
    engine::Loop::Instance().SetFixedFrameTime(1.0f / 60.0f);
    manager = engine::Node::Create("Root")->AddComponent<NetworkManager>();
    manager->SetOnReceiveFunc([this](int32_t protocol, const std::string& body) {
      // An entry reads protocol:body@frame, so "1:a@57" is protocol 1 with body "a", handed over
      // in frame 57.
      received.push_back(std::to_string(protocol) + ":" + body + "@" + std::to_string(engine::Time::frameCount));
      // The test's own hook runs inside the receive function, which lets a test send a reply from
      // there.
      if (onReceive) onReceive(protocol);
    });
    manager->SetOnNetEventFunc([this](int32_t code, const std::string& text) {
      // An event without a text is recorded as the bare code, for example "100".
      events.push_back(std::to_string(code) + (text.empty() ? "" : " " + text));
    });
  }
  void TearDown() override { engine::Loop::Instance().Reset(); }

  // Frames until `done` holds (network replies arrive between frames).
  bool FramesUntil(const std::function<bool()>& done, int maxFrames = 5000) {
    for (int i = 0; i < maxFrames && !done(); ++i) {
      engine::Loop::Instance().RunFrames(1);
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  void Connect(const std::string& url) {
    manager->SendWebConnect(url);
    // This takes the first event for the result of the connect, so it suits a fixture whose event
    // list is still empty. A later reconnect has to wait for a higher count.
    ASSERT_TRUE(FramesUntil([&] { return !events.empty(); }));
    ASSERT_EQ(events[0], "100");
    ASSERT_TRUE(manager->IsOpen());
  }

  WebSocketPeer peer;
  NetworkManager* manager = nullptr;
  std::vector<std::string> received, events;
  std::function<void(int32_t)> onReceive;
};

TEST_F(NetworkManagerTest, HandsOneReceivedMessagePerFrameInArrivalOrder) {
  // Three frames in one message, all queued by the frame that receives them.
  Connect(peer.Url("recv=1&bin=" "000000010000000161" "000000010000000262" "000000010000000363"));
  manager->SendLuaMessage(9, "go");
  ASSERT_TRUE(FramesUntil([&] { return received.size() == 3; })) << received.size() << " " << (events.empty() ? "" : events.back()) << " " << manager->ReceivedCount() << " " << manager->SendCount();
  // The frame in which the first message arrives depends on the network, so the test reads it from
  // the entry and checks the other two relative to it.
  int64_t first = std::stoll(received[0].substr(received[0].find('@') + 1));
  EXPECT_EQ(received[0], "1:a@" + std::to_string(first));
  EXPECT_EQ(received[1], "2:b@" + std::to_string(first + 1));
  EXPECT_EQ(received[2], "3:c@" + std::to_string(first + 2));
}

TEST_F(NetworkManagerTest, SendsOneQueuedMessagePerFrameAndRepliesFromTheReceiveFunctionAtOnce) {
  Connect(peer.Url());
  manager->SendLuaMessage(1, "x");
  manager->SendLuaMessage(2, "y");
  engine::Loop::Instance().RunFrames(1);
  // Two messages were queued and one frame ran, so one is left.
  EXPECT_EQ(manager->SendCount(), 1u);
  engine::Loop::Instance().RunFrames(1);
  EXPECT_EQ(manager->SendCount(), 0u);
  EXPECT_EQ(peer.Output().ReadLineStartingWith("GOT "), "000000010000000178");
  EXPECT_EQ(peer.Output().ReadLineStartingWith("GOT "), "000000010000000279");

  // The echo of 1 arrives; the reply queued inside the receive function leaves in that dispatch.
  size_t sendsLeftAfterReply = 99;
  onReceive = [&](int32_t protocol) {
    // The peer also echoes 2 and later 5. Answering just protocol 1 keeps the test from replying
    // to its own reply.
    if (protocol != 1) return;
    manager->SendLuaMessage(5, "z");
    sendsLeftAfterReply = manager->SendCount();
  };
  ASSERT_TRUE(FramesUntil([&] { return sendsLeftAfterReply != 99; }));
  // The count is read inside the hook, where the reply is still queued. It is zero once the frame
  // has ended.
  EXPECT_EQ(sendsLeftAfterReply, 1u);
  EXPECT_EQ(manager->SendCount(), 0u) << "sent in the same dispatch";
  EXPECT_EQ(peer.Output().ReadLineStartingWith("GOT "), "00000001000000057a");
}

TEST_F(NetworkManagerTest, DropsMessagesTakenWithoutAReceiveFunction) {
  manager->SetOnReceiveFunc({});
  Connect(peer.Url("bin=00000000000000010000000000000002"));
  ASSERT_TRUE(FramesUntil([&] { return manager->ReceivedCount() == 0 && engine::Time::frameCount > 10; }));
  // The two frames, protocols 1 and 2 with empty bodies, came while no function was set. A
  // function installed now must not get them afterwards.
  manager->SetOnReceiveFunc([this](int32_t protocol, const std::string&) { received.push_back(std::to_string(protocol)); });
  engine::Loop::Instance().RunFrames(3);
  EXPECT_TRUE(received.empty());
}

TEST_F(NetworkManagerTest, ForwardsEventsOnlyWhileItHasAConnection) {
  RaiseNetworkEvent(Protocal::Connect);
  EXPECT_TRUE(events.empty()) << "no connection object before the first connect";
  EXPECT_FALSE(manager->IsOpen());
  manager->Close();  // nothing to close: no failure
  EXPECT_FALSE(manager->IsOpen());

  Connect(peer.Url());
  // The event is raised by hand, without the peer, and is now forwarded because a connection
  // object exists.
  RaiseNetworkEvent(Protocal::Disconnect);
  EXPECT_EQ(events.back(), "103") << "an event without a text gets the empty text";

  manager->Close();
  EXPECT_FALSE(manager->IsOpen());
  engine::Loop::Instance().RunFrames(30);
  // The closing handshake takes real time. Running frames before and after the pause gives a late
  // closure event the chance to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  engine::Loop::Instance().RunFrames(30);
  EXPECT_EQ(events.size(), 2u) << "the closure of a dropped connection does not reach the scripts";

  // A message still queued after Close goes to a fresh, unconnected object and fails there.
  manager->SendLuaMessage(4, "late");
  engine::Loop::Instance().RunFrames(1);
  // The two earlier events are "100" and the hand-raised "103", so the failed send is the third.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2], "104 4 : no connection to send on");
}

TEST_F(NetworkManagerTest, ServerClosureReachesTheScriptsWithCodeAndReason) {
  Connect(peer.Url("sleep=0.1&close=1000:bye"));
  ASSERT_TRUE(FramesUntil([&] { return events.size() == 2; }));
  // 106 is the event code. Its text joins the WebSocket close code and the reason with " : ".
  EXPECT_EQ(events[1], "106 1000 : bye");
  EXPECT_FALSE(manager->IsOpen());
}

TEST_F(NetworkManagerTest, ReconnectingReplacesTheConnection) {
  Connect(peer.Url("sleep=0.3&close=1000:old"));
  manager->SendWebConnect(peer.Url());
  // The second event can be the new connection's opening or the old one's closure, and the next
  // line tells them apart.
  ASSERT_TRUE(FramesUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(events[1], "100");
  // The first script closes after 0.3 s, so after half a second the old closure is due. The count
  // must stay at two.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  engine::Loop::Instance().RunFrames(30);
  EXPECT_EQ(events.size(), 2u);
  EXPECT_TRUE(manager->IsOpen());
}

}  // namespace
}  // namespace sprout
