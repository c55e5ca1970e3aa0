// Full requests from a script, through the engine and through the pooled client alike: headers
// out, status, headers, body and error text back, binary bodies both ways, and cancelling.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/Loop.h"
#include "engine/LoopbackHttpServer.h"
#include "engine/MainThreadQueue.h"
#include "engine/Node.h"
#include "hotupdate/StaticServer.h"
#include "hotupdate/TestSupport.h"
#include "lua/ScriptFaces.h"
#include "lua/State.h"
#include "net/NetworkManager.h"
#include "net/net_lua.h"

namespace sprout {
namespace {

using engine::testing::LoopbackHttpServer;
using engine::testing::ReceivedRequest;
using engine::testing::Reply;

// Runs each test body once per client. The parameter decides which Lua API `sendTo` and `cancel`
// forward to; replies collect in a Lua table that the C++ side reads back as text through `Eval`.
class NetworkHttpExchangeTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    engine::Loop::Instance().Reset();
    engine::Loop::Instance().SetUncapped(true);
    engine::MainThreadQueue::Instance().BindToCurrentThread();
    state.OpenStandardLibraries();
    lua::RegisterEngineLua(state.L());
    RegisterNetLua(state.L());
    // The engine variant sends through NetworkManager.Instance, so the component must sit on a
    // node before the first request.
    engine::Node::Create("Root")->AddComponent<NetworkManager>();
    // Each reply lands in `replies` as one table; `sendTo` starts a request and returns its id.
    ASSERT_TRUE(state.DoString("facility = '" + std::string(GetParam()) + "'"));
    // `keep` appends without checking, so a callback that fired twice would show as an extra
    // entry.
    ASSERT_TRUE(state.DoString(R"(
      replies = {}
      local function keep(ok, status, body, headers, err)
        replies[#replies + 1] = {ok = ok, status = status, body = body, headers = headers, err = err}
      end
      function sendTo(method, url, headers, body)
        if facility == 'engine' then
          return NetworkManager.Instance:SendHttpRequest(method, url, headers, body, keep)
        end
        return HttpRequestManager.Instance:SendRequest(method, url, headers, body, keep)
      end
      function cancel(id)
        if facility == 'engine' then return NetworkManager.Instance:CancelHttpRequest(id) end
        return HttpRequestManager.Instance:Cancel(id)
      end
    )"));
  }
  // Members are destroyed after TearDown, so the Lua machine still exists during this reset.
  void TearDown() override { engine::Loop::Instance().Reset(); }

  std::string Eval(const std::string& expression) {
    EXPECT_TRUE(state.DoString("value = tostring(" + expression + ")")) << expression;
    lua_getglobal(state.L(), "value");
    size_t length = 0;
    const char* text = lua_tolstring(state.L(), -1, &length);
    std::string out = text ? std::string(text, length) : std::string("<none>");
    lua_pop(state.L(), 1);
    return out;
  }
  int Replies() { return std::stoi(Eval("#replies")); }
  bool FramesUntilReplies(int count) {
    // With a 1 ms sleep per frame, 5000 rounds wait at least 5 s before giving up. The comparison
    // after the loop is for equality, so surplus replies fail too.
    for (int i = 0; i < 5000 && Replies() < count; ++i) {
      engine::Loop::Instance().RunFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Replies() == count;
  }
  void RunFrames(int frames) {
    // The sleep makes the frame count a minimum wait as well: 20 frames take at least 20 ms.
    for (int i = 0; i < frames; ++i) {
      engine::Loop::Instance().RunFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  lua::State state;
};

// Echoes the request body and reports what it saw of the auth header, with one repeated header.
Reply Mirror(const ReceivedRequest& request) {
  std::string auth;
  // Each value gets its own brackets, so a header sent twice would read "[...][...]" instead of
  // passing unnoticed.
  for (const auto& value : request.HeaderValues("Authorization")) auth += "[" + value + "]";
  return {201, "Created", {{"X-Auth-Seen", auth}, {"X-Twice", "a"}, {"x-twice", "b"}}, request.body, nullptr};
}

TEST_P(NetworkHttpExchangeTest, HeadersGoOutAndTheWholeReplyComesBackWithBinaryBodies) {
  LoopbackHttpServer mirror{Mirror};
  // Lua's escapes are decimal and the doubled backslashes are for C++, so the body is five bytes:
  // 'a', 0, 'b', 255, 128.
  ASSERT_TRUE(state.DoString("sendTo('POST', '" + mirror.Url("/upload") +
                             "', {Authorization = 'Bearer t0k', ['Content-Type'] = 'application/octet-stream'},"
                             " 'a\\0b\\255\\128')"));
  ASSERT_TRUE(FramesUntilReplies(1));
  EXPECT_EQ(Eval("replies[1].ok"), "true");
  EXPECT_EQ(Eval("replies[1].status"), "201");
  EXPECT_EQ(Eval("replies[1].err"), "");
  EXPECT_EQ(Eval("replies[1].body == 'a\\0b\\255\\128'"), "true") << "binary body back, byte for byte";
  EXPECT_EQ(Eval("replies[1].headers['x-auth-seen']"), "[Bearer t0k]") << "the header arrived once";
  // Names reach the script in lower case, so X-Twice and x-twice share one key and their values
  // are joined in order.
  EXPECT_EQ(Eval("replies[1].headers['x-twice']"), "a, b");

  auto received = mirror.Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "POST");
  // The explicit length of 5 is needed; without it the string would end at the zero after 'a'.
  EXPECT_EQ(received[0].body, std::string("a\0b\xff\x80", 5));
  EXPECT_EQ(received[0].HeaderValues("Content-Type"), std::vector<std::string>{"application/octet-stream"});
}

TEST_P(NetworkHttpExchangeTest, AnErrorStatusFailsWithItsStatusBodyAndErrorText) {
  testing::TempFolder content;
  testing::WriteText(content.path() / "here.txt", "present");
  testing::StaticServer nginx{content.path().string()};
  ASSERT_TRUE(state.DoString("sendTo('GET', '" + nginx.BaseUrl() + "missing.txt')"));
  ASSERT_TRUE(state.DoString("sendTo('GET', '" + nginx.BaseUrl() + "here.txt', {['X-Token'] = 'abc'})"));
  ASSERT_TRUE(FramesUntilReplies(2));
  // The two requests may finish in either order; sorting by status puts the 200 first and the 404
  // second.
  ASSERT_TRUE(state.DoString("table.sort(replies, function(a, b) return a.status < b.status end)"));
  EXPECT_EQ(Eval("replies[1].ok"), "true");
  EXPECT_EQ(Eval("replies[1].status"), "200");
  EXPECT_EQ(Eval("replies[1].body"), "present");
  EXPECT_EQ(Eval("replies[1].headers['content-length']"), "7");

  EXPECT_EQ(Eval("replies[2].ok"), "false");
  EXPECT_EQ(Eval("replies[2].status"), "404");
  // The clients word the same failure differently: the engine passes on the status line, the
  // pooled one builds a text from the code.
  EXPECT_EQ(Eval("replies[2].err"), GetParam() == std::string("engine") ? "HTTP/1.1 404 Not Found" : "HTTP status 404");
  EXPECT_NE(Eval("replies[2].body").find("404 Not Found"), std::string::npos) << "nginx's page arrives";
  // Searching backwards from position 0 can match only at the start, so a version after the name
  // does not matter.
  EXPECT_EQ(Eval("replies[2].headers['server']").rfind("nginx", 0), 0u);
}

TEST_P(NetworkHttpExchangeTest, ACancelMidBodyCallsBackOnceAsFailed) {
  // Declared before the server, whose handler uses them by reference, so they outlive it.
  std::mutex mutex;
  std::condition_variable changed;
  bool halfSent = false, release = false;
  LoopbackHttpServer slow{[&](const ReceivedRequest&) {
    Reply reply{200, "OK", {}, std::string(200000, 'x'), nullptr};
    // Holds the reply after its first half until `release` is set, which pins the cancel to the
    // middle of the body. The 20 s cap ends the wait if the test stops early.
    reply.betweenHalves = [&] {
      std::unique_lock lock(mutex);
      halfSent = true;
      changed.notify_all();
      changed.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
    };
    return reply;
  }};
  ASSERT_TRUE(state.DoString("id = sendTo('GET', '" + slow.Url("/big") + "')"));
  for (int i = 0; i < 5000; ++i) {
    {
      // The lock ends with this block, before a frame runs, so the server's hook can take it to
      // set `halfSent`.
      std::lock_guard lock(mutex);
      if (halfSent) break;
    }
    RunFrames(1);
  }
  RunFrames(20);  // let the first half reach the request
  EXPECT_EQ(Replies(), 0) << "still waiting for the second half";
  EXPECT_EQ(Eval("cancel(id)"), "true");
  EXPECT_EQ(Eval("cancel(id)"), "false") << "no longer in flight";
  ASSERT_TRUE(FramesUntilReplies(1));
  {
    std::lock_guard lock(mutex);
    release = true;
    changed.notify_all();
  }
  // The server may now send the second half; these frames give it the chance to cause a wrong
  // second callback.
  RunFrames(50);
  EXPECT_EQ(Replies(), 1) << "exactly one callback";
  EXPECT_EQ(Eval("replies[1].ok"), "false");
  EXPECT_EQ(Eval("replies[1].err"), "Request aborted");
  // An id with no request in flight gives false, not a script error.
  EXPECT_EQ(Eval("cancel(12345)"), "false");
}

TEST_P(NetworkHttpExchangeTest, AHeaderThatCouldSmuggleAnotherIsAScriptErrorAndSendsNothing) {
  LoopbackHttpServer mirror{Mirror};
  // The value holds a CR LF, which on the wire would end X-A and begin a header X-B. pcall catches
  // the error, so the chunk itself succeeds and the message can be checked.
  ASSERT_TRUE(state.DoString("ok, message = pcall(sendTo, 'GET', '" + mirror.Url("/x") +
                             "', {['X-A'] = 'v\\r\\nX-B: injected'})"));
  EXPECT_EQ(Eval("ok"), "false");
  EXPECT_NE(Eval("message").find("cannot send the header X-A"), std::string::npos) << Eval("message");
  // Thirty frames give a request that went out after all time to reach the server or call back.
  RunFrames(30);
  EXPECT_EQ(Replies(), 0);
  EXPECT_TRUE(mirror.Received().empty());
}

// The last argument names the runs after the parameter, so test reports show "engine" or "pooled"
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Facilities, NetworkHttpExchangeTest, ::testing::Values("engine", "pooled"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace sprout
