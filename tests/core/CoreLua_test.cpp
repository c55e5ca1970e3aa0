/*
 * Runs short Lua chunks on a state with the engine, core and diagnostics bindings and checks in
 * C++ what they read and changed. Run gives an empty text for a chunk that succeeds and a text
 * otherwise. The user name and the log switch belong to objects that outlive a test, so they are
 * put back.
 */
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "core/GameInfo.h"
#include "core/ResourcesUtil.h"
#include "core/TestBoot.h"
#include "core/core_lua.h"
#include "diagnostics/Debuger.h"
#include "diagnostics/diagnostics_lua.h"
#include "engine/Node.h"
#include "lua/RunChunk.h"
#include "lua/ScriptFaces.h"
#include "lua/State.h"

namespace sprout {
namespace {

class CoreLuaTest : public testing::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    state.OpenStandardLibraries();
    lua::RegisterEngineLua(state.L());
    RegisterCoreLua(state.L());
    RegisterDiagnosticsLua(state.L());
  }
  void TearDown() override {
    // A chunk turns the log off. Restoring it here works even when a test ends early.
    engine::Log::Instance().SetEnabled(true);
    CoreTest::TearDown();
  }
  std::string Run(const std::string& source) { return lua::testing::RunChunk(state.L(), source); }

  lua::State state;
};

TEST_F(CoreLuaTest, ScriptsSeeTheRunInformationUnderItsNames) {
  // The channel 11 asserted in the chunk comes from this boot's address type.
  engine::Node::Create("GameRoot")->AddComponent<testing::TestBoot>()->addressType = EAddressType::ExternalServer;
  ResourcesUtil::Init();
  GameInfo::Single().userId = 9;

  EXPECT_EQ(Run(R"(
    local info = Singleton_GameInfo.Single
    assert(info.UserId == 9, "UserId")
    info.UserName = "player"
    assert(info.CHANNEL == 11, "CHANNEL")
    assert(info.SaveVersion_Key == "SaveVersion_Key")
    assert(ResourcesUtil.LuaZipName == "Lua.zip")
    ResourcesUtil.SERVER_RES_URL = "http://cdn.test/"
    Debuger.EnableLog = false
  )"), "");
  EXPECT_EQ(GameInfo::Single().userName, "player");
  EXPECT_EQ(ResourcesUtil::SERVER_RES_URL, "http://cdn.test/");
  EXPECT_FALSE(engine::Log::Instance().Enabled());
  GameInfo::Single().userName = "null";
}

TEST_F(CoreLuaTest, ReadOnlyMembersRefuseScriptWrites) {
  // A refused write raises an error, so Run returns a text; the values are then compared in C++.
  for (const char* write : {"Singleton_GameInfo.Single.SaveVersion_Key = 'x'", "Singleton_GameInfo.Single.CHANNEL = 3",
                            "ResourcesUtil.LuaZipName = 'x.zip'"}) {
    EXPECT_NE(Run(write), "") << write;
  }
  EXPECT_EQ(GameInfo::Single().SaveVersion_Key, "SaveVersion_Key");
  EXPECT_EQ(ResourcesUtil::LuaZipName, "Lua.zip");
}

}  // namespace
}  // namespace sprout
