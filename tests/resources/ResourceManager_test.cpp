/*
 * Resource loads are checked against real bundles in the data folder, built-in resources and loose
 * files of the package. One test covers the mapping from resource path to bundle name; the others
 * ask ResourceManager for something and compare what comes back, and when. Loads that finish
 * before returning are checked at once, the others after running a few frames. The fixture lists
 * the built bundles with the loader first, since a path is served from a bundle when its bundle is
 * listed.
 */
#include <gtest/gtest.h>

#include "engine/assets/Layout.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets_fixture.h"
#include "resources/ResourceFixture.h"
#include "resources/ResourceManager.h"

namespace sprout::testing {
namespace {

using engine::LogLevel;

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Slashes become dashes, the result is lower-cased and "ab/" goes in front. The last segment's
// extension is removed wherever it occurs, so "Items/a.png.set/b.png" loses ".png" twice and gives
// "items-a.set-b". A dot in a folder name is no extension: "dir.v2/File" keeps ".v2".
TEST(LocalToAbPathTest, FlattensDropsTheExtensionAndLowerCases) {
  const std::pair<const char*, const char*> cases[] = {
      {"UI/Login/Background.png", "ab/ui-login-background"},
      {"Effects/Fire", "ab/effects-fire"},
      {"Items/a.png.set/b.png", "ab/items-a.set-b"},
      {"Sound/BGM.Main.mp3", "ab/sound-bgm.main"},
      {"dir.v2/File", "ab/dir.v2-file"},
      {"", "ab/"},
  };
  for (auto& [path, bundle] : cases) EXPECT_EQ(ResourceManager::LocalToAbPath(path), bundle) << path;
}

// Bundles for the login screen in the data folder, built-in fallbacks in the package.
class ResourceManagerTest : public ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    auto bundles = BuildBundles(
        {
            {"UI/Login/Background.png", Text(engine::testing::SolidPng(8, 8))},
            {"UI/Common/icons.png", Text(engine::testing::SolidPng(32, 16))},
            {"UI/Common/Icons.atlas", R"({"texture":"icons.png","sprites":[{"name":"coin","rect":[0,0,16,16]}]})"},
            {"Config/Story.txt", "once upon a time"},
        },
        "", Data());
    loader->CopyFilesDic(true);
    // Each bundle gets a file-list record under its own name.
    for (auto& name : bundles) loader->UpdateLocalFilesDic(name, Record(name));
    loader->UpdateAssetBundleManifest(std::make_shared<FileInfoDictionary>());
    root.Write("app/Resources/UI/Builtin/Help.txt", "built in help");
    root.Write("app/Resources/Config/defaults.bytes", "default bytes");
  }
};

TEST_F(ResourceManagerTest, LoadResourceInfoTakesTheBundleOrFallsBackToBuiltIn) {
  auto bundled = ResourceManager::LoadResourceInfo("UI/Login/Background.png");
  EXPECT_TRUE(bundled->HasBundle());
  // Backslashes are taken as slashes, and the second request returns the very same record, not an
  // equal copy.
  EXPECT_EQ(ResourceManager::LoadResourceInfo("UI\\Login\\Background.png"), bundled);

  auto builtin = ResourceManager::LoadResourceInfo("UI/Builtin/Help");
  EXPECT_FALSE(builtin->LoadAssetBundle);
  // A built-in record keeps the requested path as its Path, where a bundled one carries the bundle
  // name.
  EXPECT_EQ(builtin->Path, "UI/Builtin/Help");
  auto help = engine::AssetAs<engine::TextAsset>(ResourceManager::LoadResource("UI/Builtin/Help"));
  ASSERT_TRUE(help);
  EXPECT_EQ(help->Text(), "built in help");

  // Neither bundle nor built-in resource: a record that yields none.
  EXPECT_FALSE(ResourceManager::LoadResource("UI/None/Nothing.png"));
}

// Callers must cope with both timings: a built-in resource calls back inside the call, a bundled
// one some frames later.
TEST_F(ResourceManagerTest, AcrossFramesOnlyWhenTheBundleIsLocal) {
  ResourceInfoPtr builtin;
  ResourceManager::SynLoadResourceWithPath("UI/Builtin/Help", [&](const ResourceInfoPtr& r) { builtin = r; });
  ASSERT_TRUE(builtin);  // called before returning
  EXPECT_EQ(builtin->Path, "UI/Builtin/Help");

  engine::AssetPtr story;
  ResourceManager::SynLoadResource("Config/Story.txt", [&](const engine::AssetPtr& a) { story = a; });
  EXPECT_FALSE(story);
  ASSERT_TRUE(RunUntil([&] { return story != nullptr; }, 5));
  EXPECT_EQ(engine::AssetAs<engine::TextAsset>(story)->Text(), "once upon a time");
}

TEST_F(ResourceManagerTest, TypedLoadsGiveTheirTypeOrNone) {
  std::shared_ptr<engine::SpriteAtlas> atlas;
  std::shared_ptr<engine::Sprite> sprite, notSprite;
  std::shared_ptr<engine::TextAsset> text;
  int calls = 0;
  ResourceManager::LoadAtlas("UI/Common/Icons.atlas", true, [&](auto& a) { atlas = a, ++calls; });
  ResourceManager::LoadSprite("UI/Login/Background.png", false, [&](auto& s) { sprite = s, ++calls; });
  // A text asset requested as a sprite still calls back, with null, so it counts towards the four
  // calls awaited below.
  ResourceManager::LoadSprite("Config/Story.txt", false, [&](auto& s) { notSprite = s, ++calls; });
  ResourceManager::LoadTextAsset("UI/Builtin/Help", [&](auto& t) { text = t, ++calls; });
  ResourceManager::LoadTextAsset("UI/Common/Icons.atlas", nullptr);  // no callback: nothing to call
  ASSERT_TRUE(RunUntil([&] { return calls == 4; }, 5));
  ASSERT_TRUE(atlas);
  EXPECT_TRUE(atlas->GetSprite("coin"));
  // The atlas was loaded with true, so its record has let go of the bundle while the atlas itself
  // stays usable. The background was loaded with false and keeps its bundle.
  EXPECT_FALSE(loader->LoadAssetBundlesList().at("ab/ui-common-icons")->HasBundle());  // isUnload
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->Rect().width, 8);
  EXPECT_TRUE(loader->LoadAssetBundlesList().at("ab/ui-login-background")->HasBundle());
  EXPECT_FALSE(notSprite);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Text(), "built in help");
}

TEST_F(ResourceManagerTest, DataFilesComeFromTheListedFolderOrTheBuiltInResources) {
  root.Write("data/Config/monsters.bytes", "listed bytes");
  // The list is keyed without the extension; the file on disk is found through the record's
  // fullName, "monsters.bytes".
  loader->UpdateLocalFilesDic("Config/monsters", Record("Config/monsters", ".bytes"));
  EXPECT_EQ(Text(*ResourceManager::LoadBytesFileInfo("Config/monsters")), "listed bytes");
  EXPECT_EQ(ResourceManager::LoadUTF8FileInfo("Config/defaults"), "default bytes");

  // Listed but gone from the folder: no bytes, and no fallback.
  loader->UpdateLocalFilesDic("Config/lost", Record("Config/lost", ".bytes"));
  EXPECT_FALSE(ResourceManager::LoadBytesFileInfo("Config/lost"));

  // A name neither listed nor built in gives an empty string and a single error line.
  EXPECT_EQ(ResourceManager::LoadUTF8FileInfo("Config/missing"), "");
  EXPECT_EQ(CountLines(LogLevel::Error, "not find Config/missing"), 1);
}

TEST_F(ResourceManagerTest, LoadFileInfoPrefersTheDataFolderThenReadsThePackage) {
  root.Write("data/Lua/Main.lua.bytes", "local copy");
  root.Write("app/StreamingAssets/Lua/Main.lua.bytes", "packaged copy");
  root.Write("app/StreamingAssets/Lua/Only.lua.bytes", "packaged only");
  // The outer optional tells whether the callback has run, the inner value whether it brought
  // bytes. That separates "not called yet" from "called with nothing", and is why the bytes are
  // read with two stars.
  std::optional<ResourceManager::MaybeBytes> local, packaged, missing, refused;
  ResourceManager::LoadFileInfo("Lua/Main.lua.bytes", [&](const ResourceManager::MaybeBytes& b) { local = b; });
  ASSERT_TRUE(local);  // at once
  EXPECT_EQ(Text(**local), "local copy");

  ResourceManager::LoadFileInfo("Lua/Only.lua.bytes", [&](const ResourceManager::MaybeBytes& b) { packaged = b; });
  ResourceManager::LoadFileInfo("Lua/None.lua.bytes", [&](const ResourceManager::MaybeBytes& b) { missing = b; });
  EXPECT_FALSE(packaged);
  // Tests that both callbacks have run; the missing file also has to answer, with no bytes.
  ASSERT_TRUE(RunUntil([&] { return packaged && missing; }, 10));
  EXPECT_EQ(Text(**packaged), "packaged only");
  EXPECT_FALSE(*missing);

  root.Write("outside.txt", "secret");
  // From the data folder this path leads to the file just written, which exists, yet the callback
  // runs at once with no bytes.
  ResourceManager::LoadFileInfo("../outside.txt", [&](const ResourceManager::MaybeBytes& b) { refused = b; });
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
}

}  // namespace
}  // namespace sprout::testing
