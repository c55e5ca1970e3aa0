/*
 * Runs small Lua scripts against the boot classes and checks the effect from C++. The fixture
 * opens one Lua state per test and registers the engine, core and diagnostics bindings in it.
 * Scripts report back through Run's error text, through changed C++ members, or through globals
 * that the test reads afterwards. Work that finishes later needs frames to run before its result
 * can be read.
 */
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "core/GameInfo.h"
#include "core/Main.h"
#include "core/ResourcesUtil.h"
#include "diagnostics/Debuger.h"
#include "engine/Node.h"
#include "engine/RunFramesUntil.h"
#include "hotupdate/ZipHelper.h"
#include "lua/GlobalText.h"
#include "lua/Registration.h"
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
    // A test script switches logging off through Debuger, and the log is shared by the whole
    // process, so it is switched on again for later tests.
    engine::Log::Instance().SetEnabled(true);
    CoreTest::TearDown();
  }
  // "" on success, else the Lua error.
  std::string Run(const std::string& source) {
    lua_State* L = state.L();
    // If loading fails, the call is skipped. Either failure leaves one message on the stack, which
    // is copied before the pop because Lua may free the string afterwards.
    if (luaL_loadbuffer(L, source.data(), source.size(), "=test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      std::string error = lua_tostring(L, -1);
      lua_pop(L, 1);
      return error;
    }
    return "";
  }

  lua::State state;
};

TEST_F(CoreLuaTest, ScriptsSeeTheBootClassesUnderTheirNames) {
  Main* main = engine::Node::Create("GameRoot")->AddComponent<Main>();
  main->addressType = EAddressType::ExternalServer;
  ResourcesUtil::Init();
  GameInfo::Single().userId = 9;

  // A failing assert ends the script and its message becomes Run's result, so "" means that all of
  // them held.
  EXPECT_EQ(Run(R"(
    local info = Singleton_GameInfo.Single
    assert(info.UserId == 9, "UserId")
    info.UserName = "player"
    assert(info.CHANNEL == 11, "CHANNEL")
    assert(info.SaveVersion_Key == "SaveVersion_Key")
    assert(Main.Instance.addressType == EAddressType.ExternalServer, "addressType")
    Main.Instance.bagVersion = "4.5.6"
    assert(ResourcesUtil.LuaZipName == "Lua.zip")
    ResourcesUtil.SERVER_RES_URL = "http://cdn.test/"
    Debuger.EnableLog = false
  )"), "");
  EXPECT_EQ(GameInfo::Single().userName, "player");
  EXPECT_EQ(main->bagVersion, "4.5.6");
  EXPECT_EQ(ResourcesUtil::SERVER_RES_URL, "http://cdn.test/");
  EXPECT_FALSE(engine::Log::Instance().Enabled());
  GameInfo::Single().userName = "null";
}

TEST_F(CoreLuaTest, ReadOnlyMembersRefuseScriptWrites) {
  for (const char* write : {"Singleton_GameInfo.Single.SaveVersion_Key = 'x'", "Singleton_GameInfo.Single.CHANNEL = 3",
                            "ResourcesUtil.LuaZipName = 'x.zip'", "Main.Instance = nil"}) {
    // Each write runs as a script of its own, since the first error would end a shared one.
    EXPECT_NE(Run(write), "") << write;
  }
  EXPECT_EQ(GameInfo::Single().SaveVersion_Key, "SaveVersion_Key");
  EXPECT_EQ(ResourcesUtil::LuaZipName, "Lua.zip");
}

TEST_F(CoreLuaTest, UnBarZipTellsTheScriptWhetherEveryEntryWasUnpacked) {
  engine::Node::Create("GameRoot")->AddComponent<Main>();
  RegisterHotupdateLua(state.L());
  WriteFile("in/a.txt", "a");
  ASSERT_TRUE(ZipHelper::ZipFile((root / "in/a.txt").string(), (root / "good.zip").string()));
  WriteFile("bad.zip", "not a zip archive");
  // The folder is handed over as a global so that the scripts can build their paths from it.
  lua_pushstring(state.L(), root.string().c_str());
  lua_setglobal(state.L(), "root");
  EXPECT_EQ(Run(R"(
    ZipHelper.UnBarZip(root .. "/good.zip", root .. "/out", nil, function(ok, err) good = tostring(ok) end)
    ZipHelper.UnBarZip(root .. "/bad.zip", root .. "/out", nil, function(ok, err) bad = tostring(ok) .. " " .. err end)
  )"), "");
  // UnBarZip reports through callbacks that may come only while frames run. Both globals read as
  // "nil" until their callback has set them.
  ASSERT_TRUE(engine::testing::RunFramesUntil([&] {
    return lua::testing::GlobalText(state.L(), "good") != "nil" && lua::testing::GlobalText(state.L(), "bad") != "nil";
  }));
  EXPECT_EQ(lua::testing::GlobalText(state.L(), "good"), "true");
  EXPECT_EQ(std::filesystem::file_size(root / "out/a.txt"), 1u);
  const std::string bad = lua::testing::GlobalText(state.L(), "bad");
  // rfind with position 0 tests for a prefix: the text is "false", a space and the error, and
  // whatever follows may vary.
  EXPECT_EQ(bad.rfind("false cannot open zip archive", 0), 0u) << bad;
}

}  // namespace
}  // namespace sprout
