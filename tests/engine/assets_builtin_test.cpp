/*
 * Checks how BuiltinAssets finds, decodes and shares files under a Resources folder, with a
 * temporary app folder in place of a real one. The fixture points AppPaths at that folder, clears
 * BuiltinAssets and writes a small set of files; the tests then load them by name, by path or
 * through a request. AppPaths and BuiltinAssets are reached through static calls, so what one test
 * sets outlives it and has to be set and cleared around each test.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/AppPaths.h"
#include "engine/EngineFixture.h"
#include "engine/TempFolder.h"
#include "engine/assets/BuiltinAssets.h"
#include "engine/assets/Layout.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets_fixture.h"

namespace sprout::engine::testing {
namespace {

class BuiltinAssetsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    AppPaths::Set(app.Path().string(), (app.Path() / "data").string(), (app.Path() / "settings").string());
    BuiltinAssets::Clear();
    Put("Config/app_config.txt", Bytes("[\"a\"]"));
    Put("Layout/LoginLayer.json", Bytes(R"({"name":"LoginLayer"})"));
    Put("UI/Icons/star.png", SolidPng(6, 3));
    Put("UI/Icons/sheet.png", SolidPng(20, 10));
    Put("UI/Icons/sheet.atlas", Bytes(R"({"texture":"sheet.png","sprites":[{"name":"left","rect":[0,0,10,10]},)"
                                      R"({"name":"right","rect":[10,0,10,10]}]})"));
    // The name can be found but the content cannot be decoded, which separates a damaged resource
    // from a missing one.
    Put("UI/Broken/bad.png", Bytes("not an image"));
  }
  // Runs in the reverse order of SetUp: the loaded assets are dropped before the paths change and
  // the engine fixture goes down.
  void TearDown() override {
    BuiltinAssets::Clear();
    AppPaths::Set("", "", "");
    EngineTest::TearDown();
  }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    app.Write("Resources/" + name, std::string(bytes.begin(), bytes.end()));
  }

  TempFolder app;
};

TEST_F(BuiltinAssetsTest, LoadsByLogicalNameAndType) {
  auto text = BuiltinAssets::Load<TextAsset>("Config/app_config");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->Text(), "[\"a\"]");

  // The same file read as a layout when a layout is asked for.
  auto layout = BuiltinAssets::Load<Layout>("Layout/LoginLayer");
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->Document()["name"], "LoginLayer");
  EXPECT_EQ(BuiltinAssets::Load("Layout/LoginLayer")->Type(), AssetType::TextAsset);

  // An image asked for as a sprite gives the sprite covering it.
  auto sprite = BuiltinAssets::Load<Sprite>("UI/Icons/star");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->Name(), "star");
  EXPECT_EQ(sprite->Rect(), (SpriteRect{0, 0, 6, 3}));
  // Loading the image as a texture gives the very object the sprite points to, not a second
  // decoded copy.
  EXPECT_EQ(BuiltinAssets::Load<Texture>("UI/Icons/star"), sprite->GetTexture());

  auto atlas = BuiltinAssets::Load<SpriteAtlas>("UI/Icons/sheet");
  ASSERT_TRUE(atlas);
  EXPECT_EQ(atlas->GetSprite("right")->Rect(), (SpriteRect{10, 0, 10, 10}));

  // Decoded once: the same objects come back.
  EXPECT_EQ(BuiltinAssets::Load<TextAsset>("Config/app_config"), text);
  // A name that carries its extension is found as well.
  EXPECT_EQ(BuiltinAssets::Load<TextAsset>("Config/app_config.txt")->Text(), "[\"a\"]");
}

// A missing name or a wrong type gives none, while a file that is there but cannot be decoded
// throws.
TEST_F(BuiltinAssetsTest, MissingUnsafeAndDamagedResources) {
  EXPECT_FALSE(BuiltinAssets::Load("Config/none"));
  EXPECT_FALSE(BuiltinAssets::Load<Sprite>("Config/app_config"));
  // Names that climb out of the folder, start at the root or use backslashes are refused quietly,
  // like unknown ones.
  for (const char* name : {"../outside", "/etc/passwd", "UI\\Icons\\star", ""}) EXPECT_FALSE(BuiltinAssets::Load(name)) << name;
  EXPECT_THROW(BuiltinAssets::Load<Texture>("UI/Broken/bad"), AssetError);
}

TEST_F(BuiltinAssetsTest, LoadAllTakesEverythingUnderAPathAndSkipsDamagedFiles) {
  auto all = BuiltinAssets::LoadAll("UI");
  // sheet.atlas (atlas, page, 2 sprites) + sheet.png (texture, sprite) + star.png (texture, sprite).
  EXPECT_EQ(all.size(), 8u);
  // Two sprites come from sheet.atlas, one covers sheet.png and one covers star.png; bad.png adds
  // nothing.
  EXPECT_EQ(BuiltinAssets::LoadAll("UI", AssetType::Sprite).size(), 4u);
  // The path may also name a single resource: star gives its texture and its sprite.
  EXPECT_EQ(BuiltinAssets::LoadAll("UI/Icons/star").size(), 2u);
  EXPECT_TRUE(BuiltinAssets::LoadAll("Nothing/here").empty());
  EXPECT_TRUE(BuiltinAssets::LoadAll("../").empty());
}

TEST_F(BuiltinAssetsTest, AsyncRequestIsDoneOnTheNextFrame) {
  auto request = BuiltinAssets::LoadAsync("Config/app_config", AssetType::TextAsset);
  // Nothing is finished before the loop runs, even for a small file, so callers can rely on one
  // frame passing.
  EXPECT_FALSE(request->IsDone());
  Loop::Instance().RunFrames(1);
  EXPECT_TRUE(request->IsDone());
  ASSERT_TRUE(request->GetAsset());
  EXPECT_EQ(AssetAs<TextAsset>(request->GetAsset())->Text(), "[\"a\"]");
  EXPECT_FALSE(BuiltinAssets::LoadAsync("Config/none")->GetAsset());
}

}  // namespace
}  // namespace sprout::engine::testing
