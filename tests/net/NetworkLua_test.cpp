/*
 * Runs Lua scripts against NetworkManager and judges them by what their callbacks report. The
 * callbacks append strings to a global Lua table, the C++ side advances the engine loop frame by
 * frame, and the joined table is compared with the expected text. The far end is a WebSocket peer
 * held by the fixture, the sprout binary serving a game port, or a Python HTTP server. Replies
 * come through the loop, so a test that waits for one has to keep running frames.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "NetTestSupport.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "lua/ScriptFaces.h"
#include "lua/State.h"
#include "net/NetworkManager.h"
#include "net/net_lua.h"

namespace sprout {
namespace {

// A script drives the manager through its registered members, as the game does.
class NetworkLuaTest : public ::testing::Test {
 protected:
  // The standard libraries and both sets of faces must be in the Lua state, and the manager on a
  // node, before the script below asks for NetworkManager.Instance. Both callbacks look up the
  // global `log` when they run, so a test that assigns a new table to it redirects later entries.
  void SetUp() override {
    engine::Loop::Instance().Reset();
    engine::Loop::Instance().SetUncapped(true);
    state.OpenStandardLibraries();
    lua::RegisterEngineLua(state.L());
    RegisterNetLua(state.L());
    engine::Node::Create("Root")->AddComponent<NetworkManager>();
    ASSERT_TRUE(state.DoString(R"(
      log = {}
      local nm = NetworkManager.Instance
      nm:SetOnReceiveFunc(function(protocol, body) log[#log + 1] = "recv " .. protocol .. " " .. body end)
      nm:SetOnNetEventFunc(function(code, text) log[#log + 1] = "event " .. code .. " " .. text end)
    )"));
  }
  // Runs before the fixture's members are destroyed, so the loop is reset while the Lua state
  // still exists.
  void TearDown() override { engine::Loop::Instance().Reset(); }

  std::string Log() {
    state.DoString("joined = table.concat(log, '|')");
    lua_getglobal(state.L(), "joined");
    size_t length = 0;
    // Message bodies may hold NUL bytes, so the length comes from Lua and not from a terminator.
    // The text belongs to Lua's string, hence the copy before the pop.
    const char* text = lua_tolstring(state.L(), -1, &length);
    std::string out(text, length);
    lua_pop(state.L(), 1);
    return out;
  }
  // Compares the whole log, so an unexpected entry makes the wait run through all 5000 rounds and
  // then fail. A log that already matches returns true without running a frame.
  bool FramesUntil(const std::string& expected) {
    for (int i = 0; i < 5000 && Log() != expected; ++i) {
      engine::Loop::Instance().RunFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Log() == expected;
  }
  int Entries() {
    state.DoString("entries = #log");
    lua_getglobal(state.L(), "entries");
    int n = int(lua_tointeger(state.L(), -1));
    lua_pop(state.L(), 1);
    return n;
  }
  // Runs frames until the log holds `count` entries; false if one frame added more than one.
  bool OneEntryPerFrameUntil(int count) {
    // With at most one new entry accepted per frame, the count can't jump past the target. A log
    // that starts above it skips the loop and fails the final comparison.
    for (int i = 0; i < 5000 && Entries() < count; ++i) {
      int before = Entries();
      engine::Loop::Instance().RunFrames(1);
      if (Entries() > before + 1) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Entries() == count;
  }

  lua::State state;
  testing::WebSocketPeer peer;
};

TEST_F(NetworkLuaTest, AScriptConnectsExchangesMessagesAndSeesTheClosure) {
  ASSERT_TRUE(state.DoString("NetworkManager.Instance:SendWebConnect('" + peer.Url() + "')"));
  ASSERT_TRUE(FramesUntil("event 100 "));
  ASSERT_TRUE(state.DoString(R"(
    local nm = NetworkManager.Instance
    opened = nm:IsOpen()
    nm:SendLuaMessage(7, "a\0b")
    nm:SendLuaMessage(8, "")
  )"));
  // The NUL is added as a single char because a string literal converted to std::string would end
  // there. The empty body of message 8 leaves the trailing space after its number.
  ASSERT_TRUE(FramesUntil(std::string("event 100 |recv 7 a") + '\0' + "b|recv 8 "));
  // Close and IsOpen run in one chunk with no frame between them, so the connection must report
  // itself closed at once.
  ASSERT_TRUE(state.DoString("NetworkManager.Instance:Close(); closed = NetworkManager.Instance:IsOpen()"));
  lua_getglobal(state.L(), "opened");
  lua_getglobal(state.L(), "closed");
  EXPECT_TRUE(lua_toboolean(state.L(), -2));
  EXPECT_FALSE(lua_toboolean(state.L(), -1));
  lua_pop(state.L(), 2);
}

TEST_F(NetworkLuaTest, ARelativeUrlIsAScriptErrorAndMakesNoRequest) {
  // No frame runs here, so the error has to come from the call itself. The match strips any script
  // position in front of the message; if it found nothing, joining nil to the string would fail
  // the chunk.
  ASSERT_TRUE(state.DoString(R"(
    local ok, err = pcall(function()
      NetworkManager.Instance:OnGetHTTPRequest("status/404", function() end, function() end)
    end)
    log[#log + 1] = tostring(ok) .. " " .. tostring(err):match("not an absolute http or https URL: status/404")
  )"));
  EXPECT_EQ(Log(), "false not an absolute http or https URL: status/404");
}

TEST_F(NetworkLuaTest, AScriptPlaysTheLocalGameServersExchangeOneMessagePerFrame) {
  if (!std::filesystem::exists(SPROUT_BINARY)) GTEST_SKIP() << "needs the sprout binary (built by make test)";
  // Port 0 lets the system choose a free port, and the rest of the printed line is used as the URL
  // to connect to.
  testing::ChildProcess serve({SPROUT_BINARY, "serve", "--game-port", "0"});
  auto url = serve.ReadLineStartingWith("sprout serve: game ");
  ASSERT_TRUE(url);
  ASSERT_TRUE(state.DoString("NetworkManager.Instance:SendWebConnect('" + *url + "')"));
  ASSERT_TRUE(FramesUntil("event 100 "));
  // hello (1) then a burst (3) of three frames in one message, then bye (5).
  // From here on events go to their own list, so the log holds only received messages.
  ASSERT_TRUE(state.DoString(R"(
    log, events = {}, {}
    local nm = NetworkManager.Instance
    nm:SetOnNetEventFunc(function(code, text) events[#events + 1] = code .. " " .. text end)
    nm:SendLuaMessage(1, "lua")
    nm:SendLuaMessage(3, "\0\0\0\3")
    nm:SendLuaMessage(5, "")
  )"));
  // Seven entries: the echoed 1, the greeting 2, the echoed 3, three messages numbered 4 and the
  // echoed 5.
  ASSERT_TRUE(OneEntryPerFrameUntil(7));
  // The explicit length 3 keeps the leading zero bytes, which would otherwise end the literal;
  // be32(2) is the bytes 0, 0, 0, 2.
  auto be32 = [](char n) { return std::string("\0\0\0", 3) + n; };
  EXPECT_EQ(Log(), "recv 1 lua|recv 2 hello, lua|recv 3 " + be32(3) + "|recv 4 " + be32(0) + "|recv 4 " + be32(1) +
                       "|recv 4 " + be32(2) + "|recv 5 ");
  // Log() joins whatever table `log` names, so this makes it read the events. They carry no
  // "event" prefix because the second callback doesn't add one.
  ASSERT_TRUE(state.DoString("log = events"));
  EXPECT_EQ(Log(), "106 1000 : bye");
}

TEST_F(NetworkLuaTest, AScriptMakesAllSixHttpCalls) {
  testing::ChildProcess http({"/usr/bin/python3", std::string(SPROUT_SOURCE_DIR) + "/tests/net/peers/http_peer.py"});
  auto port = http.ReadLineStartingWith("PORT ");
  ASSERT_TRUE(port);
  ASSERT_TRUE(state.DoString("base = 'http://127.0.0.1:" + *port + "'" + R"(
    local nm = NetworkManager.Instance
    local function ok(name) return function(body) log[#log + 1] = name .. " ok " .. body end end
    local function fail(name) return function(err) log[#log + 1] = name .. " fail " .. tostring(err) end end
    nm:OnGetHTTPRequest(base .. "/padded", ok("get"), fail("get"))
    nm:OnPostHTTPRequest(base .. "/status/500", "{}", ok("post"), fail("post"))
    nm:OnDownloadRequest(base .. "/status/200", ok("download"), fail("download"))
    nm:SendHttpGet(base .. "/status/404", ok("engineget"), fail("engineget"))
    nm:SendHttpGetBytes(base .. "/padded", ok("enginebytes"), fail("enginebytes"))
    nm:PostHttpBytes(base .. "/padded", "{}", ok("enginepost"), fail("enginepost"))
  )"));
  // Six requests are in flight and may finish in any order, so the wait counts entries and the log
  // is sorted before the comparison.
  for (int i = 0; i < 5000 && Entries() < 6; ++i) {
    engine::Loop::Instance().RunFrames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(Entries(), 6);
  ASSERT_TRUE(state.DoString("table.sort(log)"));
  // For the same path, the plain get hands over "ok" and the byte get " ok \n", spaces and newline
  // included. A 500 answer still reaches the post's success callback with its page, while the 404
  // reaches the engine get's failure callback with nil.
  EXPECT_EQ(Log(),
            "download ok page 200|enginebytes ok  ok \n|engineget fail nil|enginepost ok ok|get ok ok|post ok page 500");
}

}  // namespace
}  // namespace sprout
