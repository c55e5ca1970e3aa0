// Walks the script-visible interface from a script and prints what is present and missing; the
// classes the scripting bridge itself owns must be complete, with every member of the right kind.
#include <gtest/gtest.h>

#include <cstdio>

#include "ScriptingFixture.h"

namespace sprout::testing {
namespace {

using ScriptInterfaceTest = ScriptingTest;

TEST_F(ScriptInterfaceTest, WalkReportsEveryClassAndMember) {
  // No Main function here: as a global it would shadow the class Main the walk looks for.
  WriteScript("Main.lua", "walking = true");
  LuaManager* lua = StartLua();
  lua_State* L = lua->GetLuaState()->L();
  std::string walk = std::string(SPROUT_SOURCE_DIR) + "/tests/scripting/fixtures/interface_walk.lua";
  ASSERT_EQ(luaL_dofile(L, walk.c_str()), 0) << lua_tostring(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 2, 0), 0) << lua_tostring(L, -1);

  int present = 0, missing = 0;
  size_t lines = lua_objlen(L, -2);
  std::printf("script-visible interface:\n");
  for (size_t i = 1; i <= lines; ++i) {
    lua_rawgeti(L, -2, int(i));
    std::printf("  %s\n", lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  auto count = [&](const char* cls, const char* field) {
    lua_getfield(L, -1, cls);
    lua_getfield(L, -1, field);
    int n = lua_isboolean(L, -1) ? lua_toboolean(L, -1) : int(lua_tonumber(L, -1));
    lua_pop(L, 2);
    return n;
  };
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    lua_getfield(L, -1, "present");
    present += int(lua_tonumber(L, -1));
    lua_getfield(L, -2, "missing");
    missing += int(lua_tonumber(L, -1));
    lua_pop(L, 3);
  }
  std::printf("present %d, missing %d\n", present, missing);
  for (const auto& e : errors) std::printf("logged: %s\n", e.c_str());

  for (const char* owned : {"LuaManager", "LuaComponent", "SDKInterface", "Singleton_SDKInterface", "Game.UIEvent"}) {
    EXPECT_FALSE(count(owned, "classMissing")) << owned;
    EXPECT_EQ(count(owned, "missing"), 0) << owned;
    EXPECT_EQ(count(owned, "wrong"), 0) << owned;
  }
  EXPECT_EQ(count("LuaManager", "present"), 10);
}

TEST_F(ScriptInterfaceTest, ReadOnlyMembersRefuseWritesAndKeepTheirValue) {
  WriteScript("Main.lua", R"(
    function Main()
      local before = LuaManager.Instance
      ok, message = pcall(function() LuaManager.Instance = nil end)
      kept = LuaManager.Instance == before
    end
  )");
  LuaManager* lua = StartLua();
  EXPECT_EQ(Global(lua, "ok"), "false");
  EXPECT_NE(Global(lua, "message").find("property 'Instance' of LuaManager is read-only"), std::string::npos);
  EXPECT_EQ(Global(lua, "kept"), "true");
}

}  // namespace
}  // namespace sprout::testing
