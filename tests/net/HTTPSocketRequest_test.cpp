/*
 * Drives the socket client against a WebSocket peer in a child process, once for each peer mode,
 * with the peer's behaviour scripted in the URL query. A frame is a four-byte body length, a
 * four-byte protocol number and the body, and it may be spread over messages in any way. Received
 * frames are recorded as text by the client's callback, and connection events by the fixture's
 * listener. The tests pump the main thread queue until either record has grown as expected.
 */
#include "net/HTTPSocketRequest.h"

#include <gtest/gtest.h>

#include <thread>

#include "ConnectionFixture.h"
#include "core/BuildSettings.h"

namespace sprout {
namespace {

using testing::FromHex;
using testing::Hex;
using testing::PeerMode;
using testing::PumpUntil;

class HTTPSocketRequestTest : public testing::ConnectionTest {
 protected:
  // Each frame becomes one string for easy comparison: protocol 7 with body 41 42 43 gives
  // "7:414243", and with no body "7:".
  HTTPSocketRequest socket{[this](int32_t protocol, std::vector<uint8_t> body) {
    frames.push_back(std::to_string(protocol) + ":" + Hex(body));
  }};
  std::vector<std::string> frames;

  // Expects an empty event list, since the first entry must be this connection's 100. A failed
  // ASSERT here leaves only this helper, not the test that called it.
  void Open(const std::string& script = "") {
    socket.Connect(Peer().Url(script));
    ASSERT_TRUE(WaitForEvents(1));
    ASSERT_EQ(events[0], "100");
    ASSERT_TRUE(socket.IsConnected());
  }
  // Tells a missing stream ("none") from one that exists but holds no bytes ("").
  std::string Kept() const {
    auto* s = socket.ReceiveStream();
    return s ? Hex(s->ToArray()) : "none";
  }
};

TEST_P(HTTPSocketRequestTest, SendsEachFrameAsOneExactBinaryMessage) {
  Open();
  socket.Send(7, FromHex("414243"));
  socket.Send(7);
  // Split up, this is 00000003, 00000007 and 414243. The second message is a bare eight-byte
  // header with length 0.
  EXPECT_EQ(Peer().Output().ReadLineStartingWith("GOT "), "0000000300000007414243");
  EXPECT_EQ(Peer().Output().ReadLineStartingWith("GOT "), "0000000000000007");
  // The echo comes back through the receive step.
  ASSERT_TRUE(PumpUntil([&] { return frames.size() == 2; }));
  EXPECT_EQ(frames, (std::vector<std::string>{"7:414243", "7:"}));
  EXPECT_EQ(events, (std::vector<std::string>{"100"}));
}

TEST_P(HTTPSocketRequestTest, CutsFramesOutOfTheMessagesHoweverTheyArrive) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> frames;
  } cases[] = {
      {"two frames in one message", "bin=00000001000000050a0000000200000006bbcc", {"5:0a", "6:bbcc"}},
      {"a frame split over two messages", "bin=0000000300000009&bin=010203", {"9:010203"}},
      {"a split header", "bin=000000&bin=0100000008&bin=77", {"8:77"}},
      {"a text message changes nothing", "text=00000000000000ff", {}},
      {"an empty binary message changes nothing", "bin=", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    frames.clear();
    events.clear();
    // The peer says "done" with one more frame after the script, so the test knows all arrived.
    Open(c.script + "&bin=00000000000003e7");
    // 0x3e7 is 999, sent with length 0. Messages keep their order, so once this frame is last,
    // everything before it has been handled.
    ASSERT_TRUE(PumpUntil([&] { return !frames.empty() && frames.back() == "999:"; }));
    frames.pop_back();
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(Kept(), "");
    socket.Close();
    // The second event belongs to this round's close. Without the wait it could land in the
    // cleared list of the next round and be taken for its 100.
    ASSERT_TRUE(WaitForEvents(2));
  }
}

TEST_P(HTTPSocketRequestTest, KeepsAPartialFrameAtTheHeadOfTheStream) {
  // One complete frame, length 0 and protocol 4, is followed by three bytes, fewer than a header
  // needs.
  Open("bin=00000000000000040000ff");
  ASSERT_TRUE(PumpUntil([&] { return frames.size() == 1; }));
  EXPECT_EQ(frames[0], "4:");
  EXPECT_EQ(Kept(), "0000ff");
  // The next message lands behind the kept bytes (and makes a length of 0xff00 there, still short).
  socket.Send(0x0102, FromHex("ee"));
  ASSERT_TRUE(PumpUntil([&] { return Kept() != "0000ff"; }));
  // Joined up, the twelve bytes read as length 65280, protocol 256 and only four bytes of body, so
  // no frame can be cut.
  EXPECT_EQ(Kept(), "0000ff0000000100000102ee");
  EXPECT_EQ(frames.size(), 1u);
}

TEST_P(HTTPSocketRequestTest, ServerCloseRaisesItsCodeAndReason) {
  Open("sleep=0.2&close=1000:bye");
  ASSERT_TRUE(WaitForEvents(2));
  EXPECT_EQ(events[1], "106 1000 : bye");
  EXPECT_FALSE(socket.IsConnected());
  socket.Send(3);
  // There is no pumping after Send: the failure event is raised before Send returns.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].rfind("104 3 : ", 0), 0u) << events[2];
}

TEST_P(HTTPSocketRequestTest, ALateCloseOfAReplacedSocketRaisesNothing) {
  Open("sleep=0.3&close=1000:late");
  socket.Close();
  socket.Connect(Peer().Url());
  ASSERT_TRUE(WaitForEvents(2));
  // The second event is the new connection's 100, so closing the replaced socket has raised
  // nothing.
  EXPECT_EQ(events[1], "100");
  // The sleep outlasts the 0.3 s in the script, but the queue isn't drained meanwhile. The pump
  // after it, whose condition is never true, runs whatever a late close may have queued.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  PumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(events.size(), 2u);
  EXPECT_TRUE(socket.IsConnected());
  socket.Send(1, FromHex("01"));
  ASSERT_TRUE(PumpUntil([&] { return frames.size() == 1; }));
}

TEST_P(HTTPSocketRequestTest, ABrokenFrameDropsTheBufferedBytesAndTheConnection) {
  // Length -16 cannot be cut; the frame behind it must never be read from the broken start.
  Open("sleep=0.2&bin=fffffff00000002a&bin=00000000000000070000");
  ASSERT_TRUE(WaitForEvents(3));
  // fffffff0 is -16 as a signed length, and 2a is protocol 42, which the event reports.
  EXPECT_EQ(events[1], "105 42 : byte count must not be negative");
  EXPECT_EQ(events[2], "106 1000 : ");
  // The second message starts with a complete frame for protocol 7, so an empty list shows that it
  // was not parsed after the failure.
  EXPECT_TRUE(frames.empty());
  EXPECT_FALSE(socket.IsConnected());
}

TEST_P(HTTPSocketRequestTest, MessagesAboveTheLibraryDefaultArriveAndTheLimitIsASetting) {
  std::vector<size_t> sizes;
  HTTPSocketRequest big{[&](int32_t, std::vector<uint8_t> body) { sizes.push_back(body.size()); }};
  big.Connect(Peer().Url("frame=5:20000000"));
  ASSERT_TRUE(PumpUntil([&] { return !sizes.empty(); }, std::chrono::seconds(30))) << ::testing::PrintToString(events);
  EXPECT_EQ(sizes, std::vector<size_t>{20000000});
  EXPECT_EQ(events, std::vector<std::string>{"100"});
  big.Close();
  ASSERT_TRUE(WaitForEvents(2));

  BuildSettings settings;
  settings.max_message_bytes = 1 << 20;
  BuildSettings::Use(settings);
  events.clear();
  big.Connect(Peer().Url("frame=5:2000000"));
  ASSERT_TRUE(WaitForEvents(2));
  // The limit was changed through a static call, so the defaults are put back for the tests that
  // follow.
  BuildSettings::Use(BuildSettings{});
  // 2000000 bytes exceed the limit of 1 << 20 = 1048576, so event 102 comes instead of a frame.
  EXPECT_EQ(events[1].rfind("102 ", 0), 0u) << events[1];
  EXPECT_FALSE(big.IsConnected());
  EXPECT_NE(events[1].find("max_message_bytes (1048576 bytes)"), std::string::npos) << events[1];
  EXPECT_EQ(sizes.size(), 1u);
}

TEST_P(HTTPSocketRequestTest, AFrameClaimingMoreThanTheLimitIsRefusedBeforeItsBodyArrives) {
  // The length field claims 0x7FFFFFFF bytes; what follows must not be buffered in hope.
  socket.Connect(Peer().Url("bin=7fffffff00000009aabbcc&sleep=0.2&bin=00112233"));
  ASSERT_TRUE(WaitForEvents(3));
  EXPECT_EQ(events[0], "100");
  // The event carries 0 although the header names protocol 9. The claimed 2147483647 bytes are
  // compared with the limit of 64 MiB while only three bytes of body have come.
  EXPECT_EQ(events[1], "105 0 : a frame of 2147483647 bytes is above max_message_bytes (67108864)");
  EXPECT_EQ(events[2], "106 1000 : ");
  EXPECT_TRUE(frames.empty());
}

TEST_P(HTTPSocketRequestTest, ConnectionFailuresBecomeEvents) {
  socket.Connect("not a url");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], "101 not an absolute ws or wss URL: not a url");
  socket.Send(9);
  EXPECT_EQ(events.back(), "104 9 : no connection to send on");

  HTTPSocketRequest fresh{nullptr};
  // A null stream is reported as an event without text; the null frame callback isn't needed for
  // that.
  fresh.OnReceive(nullptr, 0);
  EXPECT_EQ(events.back(), "105") << "a receive without a stream has no text";
}

INSTANTIATE_TEST_SUITE_P(Peers, HTTPSocketRequestTest,
                         ::testing::Values(PeerMode::Plain, PeerMode::Deflate, PeerMode::Tls), testing::PeerModeName);

}  // namespace
}  // namespace sprout
