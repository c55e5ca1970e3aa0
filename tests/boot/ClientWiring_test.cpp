// What the client's wiring joins across the floors: the script faces and the facts in reports.
#include "boot/ClientWiring.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "boot/Main.h"
#include "core/CoreFixture.h"
#include "core/GameInfo.h"
#include "core/ResourcesUtil.h"
#include "diagnostics/GameExeption.h"
#include "diagnostics/RecordingServer.h"
#include "engine/Node.h"
#include "engine/RunFramesUntil.h"
#include "lua/RunChunk.h"
#include "lua/ScriptFaces.h"
#include "lua/State.h"

namespace sprout {
namespace {

class ClientWiringTest : public testing::CoreTest {
 protected:
  // WireClient adds the script faces, and RegisterScriptFaces then puts them into this test's
  // state. The wiring therefore has to come first.
  void SetUp() override {
    CoreTest::SetUp();
    WireClient();
    state.OpenStandardLibraries();
    lua::RegisterScriptFaces(state.L());
  }
  // The game facts and the report address are static and outlive the test. Clearing them keeps
  // later tests from reporting with this test's data.
  void TearDown() override {
    GameExeption::SetGameFacts(nullptr);
    ResourcesUtil::ReportServerUrl.clear();
    CoreTest::TearDown();
  }
  std::string Run(const std::string& source) { return lua::testing::RunChunk(state.L(), source); }

  lua::State state;
};

TEST_F(ClientWiringTest, ScriptsSeeMainAndTheFloorsBelowIt) {
  Main* main = engine::Node::Create("GameRoot")->AddComponent<Main>();
  main->addressType = EAddressType::ExternalServer;
  EXPECT_EQ(Run(R"(
    assert(Main.Instance.addressType == EAddressType.ExternalServer, "addressType")
    Main.Instance.bagVersion = "4.5.6"
    assert(Singleton_GameInfo.Single.CHANNEL == 11, "a core class")
    assert(AudioManager ~= nil and LuaManager ~= nil and UILayer ~= nil and FPSDisplay ~= nil, "the upper floors")
  )"),
            "");
  EXPECT_EQ(main->bagVersion, "4.5.6");
  // Here the script error is the wanted result: Lua may change Main's fields through Instance but
  // may not replace Instance.
  EXPECT_NE(Run("Main.Instance = nil"), "") << "the instance is read-only";
}

TEST_F(ClientWiringTest, ReportsCarryTheRunInformation) {
  testing::RecordingServer server(root / "server");
  // The address and the game facts are set before the error is logged, so that the report can
  // carry them.
  ResourcesUtil::ReportServerUrl = server.Url("/log/log.php");
  GameInfo& info = GameInfo::Single();
  info.mReportState = 1;
  info.userId = 31;
  info.userName = "wired";
  info.strVersion = "3.2.1";
  engine::Node::Create("boot")->AddComponent<GameExeption>();

  engine::LogError("wired report", "at Test()");
  // The report arrives while frames run, not during LogError. The fatal check also guards
  // Received()[0] below, which needs at least one entry.
  ASSERT_TRUE(engine::testing::RunFramesUntil([&] { return !server.Received().empty(); }));
  const auto sent = nlohmann::json::parse(server.Received()[0].body);
  EXPECT_EQ(sent["channel"], info.CHANNEL());
  EXPECT_EQ(sent["user_id"], 31);
  EXPECT_EQ(sent["user_name"], "wired");
  // GameInfo's strVersion travels under the key apk_id.
  EXPECT_EQ(sent["apk_id"], "3.2.1");
}

}  // namespace
}  // namespace sprout
