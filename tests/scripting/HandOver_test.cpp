// The hand-over as Main performs it through LuaHost: the manager is added on demand, started,
// hears the life events by name and closes with the script told first.
#include <gtest/gtest.h>

#include "ScriptingFixture.h"
#include "core/LuaHost.h"

namespace sprout::testing {
namespace {

using HandOverTest = ScriptingTest;

TEST_F(HandOverTest, MainReachesTheScriptsThroughTheInstalledHost) {
  WriteScript("Main.lua", R"(
    heard = {}
    function Main() table.insert(heard, 'Main') end
    function OnApplicationPause(paused) table.insert(heard, 'pause:' .. tostring(paused)) end
    function OnApplicationFocus(focused) table.insert(heard, 'focus:' .. tostring(focused)) end
    function OnKeyCodeBack() table.insert(heard, 'back') end
    function OnApplicationQuit() LuaManager.CreateExceptionFile('/heard.txt', table.concat(heard, ' ')) end
  )");
  LuaManager::InstallAsLuaHost();
  node = engine::Node::Create("Root");
  LuaHost* host = LuaHost::GetOrAdd(*node);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host, LuaHost::GetOrAdd(*node));  // one manager per node
  EXPECT_EQ(LuaHost::Instance(), host);
  host->LuaGC();
  host->InitStart();
  host->CallFunction("OnApplicationPause", {true});
  host->CallFunction("OnApplicationFocus", {false});
  for (int frame = 0; frame < 3; ++frame) host->CallFunction("OnKeyCodeBack");
  host->CallFunction("NotInTheScript", {std::string("ignored")});
  host->Close();
  EXPECT_NE(ReadFile(DataFolder() / "heard.txt").find("Main pause:true focus:false back back back"), std::string::npos);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace sprout::testing
