#include <gtest/gtest.h>

#include <thread>

#include "NetTestSupport.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "lua/Registration.h"
#include "lua/State.h"
#include "net/NetworkManager.h"

namespace sprout {
namespace {

// A script drives the manager through its registered members, as the game does.
class NetworkLuaTest : public ::testing::Test {
 protected:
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
  void TearDown() override { engine::Loop::Instance().Reset(); }

  std::string Log() {
    state.DoString("joined = table.concat(log, '|')");
    lua_getglobal(state.L(), "joined");
    size_t length = 0;
    const char* text = lua_tolstring(state.L(), -1, &length);
    std::string out(text, length);
    lua_pop(state.L(), 1);
    return out;
  }
  bool FramesUntil(const std::string& expected) {
    for (int i = 0; i < 5000 && Log() != expected; ++i) {
      engine::Loop::Instance().RunFrames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Log() == expected;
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
  ASSERT_TRUE(FramesUntil(std::string("event 100 |recv 7 a") + '\0' + "b|recv 8 "));
  ASSERT_TRUE(state.DoString("NetworkManager.Instance:Close(); closed = NetworkManager.Instance:IsOpen()"));
  lua_getglobal(state.L(), "opened");
  lua_getglobal(state.L(), "closed");
  EXPECT_TRUE(lua_toboolean(state.L(), -2));
  EXPECT_FALSE(lua_toboolean(state.L(), -1));
  lua_pop(state.L(), 2);
}

TEST_F(NetworkLuaTest, ARelativeUrlIsAScriptErrorAndMakesNoRequest) {
  ASSERT_TRUE(state.DoString(R"(
    local ok, err = pcall(function()
      NetworkManager.Instance:OnGetHTTPRequest("status/404", function() end, function() end)
    end)
    log[#log + 1] = tostring(ok) .. " " .. tostring(err):match("not an absolute http or https URL: status/404")
  )"));
  EXPECT_EQ(Log(), "false not an absolute http or https URL: status/404");
}

}  // namespace
}  // namespace sprout
