/*
 * Exercises the ResourceManager functions from Lua scripts, with real bundles and files behind
 * them. SetUp prepares the files and their local records, then registers the engine and resource
 * bindings in a fresh Lua state. Each test runs one chunk that leaves its results in Lua globals,
 * which the C++ side reads back as text. Loads that answer at once can be checked right after the
 * chunk, while packaged files need frames to run first.
 */
#include <gtest/gtest.h>

#include "engine/assets_fixture.h"
#include "lua/GlobalText.h"
#include "lua/ScriptFaces.h"
#include "lua/State.h"
#include "resources/ResourceFixture.h"
#include "resources/resources_lua.h"

namespace sprout::testing {
namespace {

// The members scripts call, driven from Lua against a bundle in the data folder.
class ResourcesLuaTest : public ResourceTest {
 protected:
  // The base SetUp comes first because it provides the loader and folders used here. The image is
  // 8 by 4, so a width of 8 cannot be mistaken for its height.
  void SetUp() override {
    ResourceTest::SetUp();
    auto png = engine::testing::SolidPng(8, 4);
    for (auto& name : BuildBundles({{"UI/Login/Background.png", std::string(png.begin(), png.end())}}, "", Data()))
      loader->UpdateLocalFilesDic(name, Record(name));
    loader->UpdateAssetBundleManifest(nullptr);
    root.Write("app/Resources/Config/defaults.txt", "default text");
    root.Write("data/Config/table.bytes", "table bytes");
    // The extension is carried by the record, which lets scripts ask for "Config/table" and get
    // table.bytes.
    loader->UpdateLocalFilesDic("Config/table", Record("Config/table", ".bytes"));
    state.OpenStandardLibraries();
    lua::RegisterEngineLua(state.L());
    RegisterResourcesLua(state.L());
  }

  // An unset global reads as the text "nil" and a number as its digits, so expectations are
  // written as strings.
  std::string Global(const char* name) { return lua::testing::GlobalText(state.L(), name); }

  lua::State state;
};

TEST_F(ResourcesLuaTest, ScriptsLoadRecordsAssetsAndDataFiles) {
  // The statements build on each other: the sprite is taken from the record loaded before it, and
  // Release comes last because it destroys what the earlier lines read.
  ASSERT_TRUE(state.DoString(R"(
    bundleName = ResourceManager.LocalToAbPath("UI/Login/Background.png")
    local info = ResourceManager.LoadResourceInfo("UI/Login/Background.png")
    path = info.Path
    info.ReferenceCount = info.ReferenceCount + 2
    count = info.ReferenceCount
    -- The record is loaded: the sprite comes at once and becomes the record's main asset.
    ResourceManager.LoadSprite("UI/Login/Background.png", false, function(s) spriteWidth = s.width end)
    sprite = info.ResourceInfoObject
    width = sprite.width
    assetNames = table.concat(info.LoadAssetBundle:GetAllAssetNames(), ",")
    text = ResourceManager.LoadUTF8FileInfo("Config/defaults")
    bytes = ResourceManager.LoadBytesFileInfo("Config/table")
    missing = ResourceManager.LoadBytesFileInfo("Config/none")
    local data = ResourceManager.LoadResourceInfo("Config/defaults")
    data.UserData = "kept by the script"
    userData = ResourceManager.LoadResourceInfo("Config/defaults").UserData
    ResourceManager.SynLoadResourceWithPath("Config/defaults", function(r) builtinPath = r.Path end)
    info:Release()
    released = info.ReferenceCount
  )", "resources"));
  EXPECT_EQ(Global("bundleName"), "ab/ui-login-background");
  EXPECT_EQ(Global("path"), "ab/ui-login-background");
  // Two were added to the initial count, so a fresh record starts at 0. One Release is enough to
  // bring it back to 0 below.
  EXPECT_EQ(Global("count"), "2");
  EXPECT_EQ(Global("width"), "8");
  EXPECT_EQ(Global("assetNames"), "UI/Login/Background.png");
  EXPECT_EQ(Global("text"), "default text");
  EXPECT_EQ(Global("bytes"), "table bytes");
  EXPECT_EQ(Global("missing"), "nil");
  // The script loads the record a second time before reading UserData, so both loads must hand out
  // the same record.
  EXPECT_EQ(Global("userData"), "kept by the script");
  EXPECT_EQ(Global("builtinPath"), "Config/defaults");  // at once: not a bundle
  EXPECT_EQ(Global("spriteWidth"), "8");
  EXPECT_EQ(Global("released"), "0");
  // Released with its bundle: the sprite the script holds is gone.
  EXPECT_EQ(Global("sprite"), "Sprite (destroyed)");
}

TEST_F(ResourcesLuaTest, PackagedFilesArriveInALaterFrame) {
  root.Write("app/StreamingAssets/Lua/Only.lua.bytes", "packaged");
  ASSERT_TRUE(state.DoString(R"(
    ResourceManager.LoadFileInfo("Lua/Only.lua.bytes", function(b) packaged = b end)
    ResourceManager.LoadFileInfo("Lua/None.lua.bytes", function(b) noneCalled = true; none = b end)
  )", "files"));
  // No frame has run yet, so the callback must not have been called from inside LoadFileInfo.
  EXPECT_EQ(Global("packaged"), "nil");
  // A missing file delivers nil, which looks the same as no answer, so the script sets a separate
  // flag to wait on.
  ASSERT_TRUE(RunUntil([&] { return Global("noneCalled") == "true"; }));
  RunUntil([&] { return Global("packaged") != "nil"; });
  EXPECT_EQ(Global("packaged"), "packaged");
  EXPECT_EQ(Global("none"), "nil");
}

}  // namespace
}  // namespace sprout::testing
