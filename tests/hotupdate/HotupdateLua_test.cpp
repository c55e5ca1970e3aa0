// The scripts' view of the zip helper.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/CoreFixture.h"
#include "core/TestBoot.h"
#include "engine/Node.h"
#include "engine/RunFramesUntil.h"
#include "hotupdate/ZipHelper.h"
#include "hotupdate/hotupdate_lua.h"
#include "lua/GlobalText.h"
#include "lua/RunChunk.h"
#include "lua/ScriptFaces.h"
#include "lua/State.h"

namespace sprout {
namespace {

class HotupdateLuaTest : public testing::CoreTest {
 protected:
  // The base fixture comes first, then the standard libraries, then the bindings. The script below
  // needs both: tostring from the libraries and ZipHelper from the bindings.
  void SetUp() override {
    CoreTest::SetUp();
    state.OpenStandardLibraries();
    lua::RegisterEngineLua(state.L());
    RegisterHotupdateLua(state.L());
  }
  // Hands back the chunk's text result; the test below expects it to be empty when the script ran
  // without error.
  std::string Run(const std::string& source) { return lua::testing::RunChunk(state.L(), source); }

  lua::State state;
};

TEST_F(HotupdateLuaTest, UnBarZipTellsTheScriptWhetherEveryEntryWasUnpacked) {
  engine::Node::Create("GameRoot")->AddComponent<testing::TestBoot>();  // runs the unpacking routine
  WriteFile("in/a.txt", "a");
  ASSERT_TRUE(ZipHelper::ZipFile((root / "in/a.txt").string(), (root / "good.zip").string()));
  WriteFile("bad.zip", "not a zip archive");
  // The temporary path is handed over as a global, so the script text can stay a fixed literal.
  lua_pushstring(state.L(), root.string().c_str());
  lua_setglobal(state.L(), "root");
  EXPECT_EQ(Run(R"(
    ZipHelper.UnBarZip(root .. "/good.zip", root .. "/out", nil, function(ok, err) good = tostring(ok) end)
    ZipHelper.UnBarZip(root .. "/bad.zip", root .. "/out", nil, function(ok, err) bad = tostring(ok) .. " " .. err end)
  )"),
            "");
  // The callbacks report through globals that read as "nil" until set, so frames are run until
  // both have answered. Checking straight after Run could be too early.
  ASSERT_TRUE(engine::testing::RunFramesUntil([&] {
    return lua::testing::GlobalText(state.L(), "good") != "nil" && lua::testing::GlobalText(state.L(), "bad") != "nil";
  }));
  EXPECT_EQ(lua::testing::GlobalText(state.L(), "good"), "true");
  EXPECT_EQ(std::filesystem::file_size(root / "out/a.txt"), 1u);
  const std::string bad = lua::testing::GlobalText(state.L(), "bad");
  // With start position 0, rfind can match only at the beginning, so this is a prefix test that
  // leaves the rest of the message open.
  EXPECT_EQ(bad.rfind("false cannot open zip archive", 0), 0u) << bad;
}

}  // namespace
}  // namespace sprout
