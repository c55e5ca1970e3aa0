/*
 * Writes bundles to a temporary folder, reads them back through AssetBundle and checks what comes
 * out, what is shared and how failures show. Most tests start from one mixed bundle with an asset
 * of each stored kind; the damage tests build zips by hand to get contents the bundle writer is
 * not asked for. Failures take two routes: a bundle that cannot be opened gives none and logs an
 * error, which the fixture collects, while an asset that cannot be decoded throws AssetError.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "engine/EngineFixture.h"
#include "engine/TempFolder.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleCreateRequest.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/Layout.h"
#include "engine/assets/Material.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets_fixture.h"

namespace sprout::engine::testing {
namespace {

class AssetBundleTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Keeps only messages of level Error, so a test can demand exactly one error without counting
    // other log lines.
    listener_ = Log::Instance().AddListener([this](const std::string& m, const std::string&, LogLevel level) {
      if (level == LogLevel::Error) errors.push_back(m);
    });
  }
  void TearDown() override {
    // The listener captures this fixture, so it must be gone from the shared Log before the
    // fixture is destroyed.
    Log::Instance().RemoveListener(listener_);
    EngineTest::TearDown();
  }

  // One bundle holding one asset of every stored kind.
  std::string WriteMixedBundle() {
    std::string path = folder / "ab/ui-mixed";
    // Each row gives name, type, payload and sprites. Background's sprite has an empty rect, which
    // stands for the whole page, while the two icons split the 32x16 page into halves of 16x16.
    // The tests below rely on these sizes, names and on the order of the rows.
    WriteBundle(path, "ui-mixed",
                {
                    {"UI/Mixed/Background.png", AssetType::Texture, SolidPng(8, 4), {{"Background", {}, {0.5f, 0.5f}}}},
                    {"UI/Mixed/Icons.atlas", AssetType::SpriteAtlas, SolidPng(32, 16),
                     {{"coin", {0, 0, 16, 16}, {0.5f, 0.5f}}, {"gem", {16, 0, 16, 16}, {0, 1}}}},
                    {"Config/notes.txt", AssetType::TextAsset, Bytes("hello"), {}},
                    {"Materials/Glow.mat", AssetType::Material, Bytes(R"({"shader":"UI/Glow","floats":{"power":2.5}})"), {}},
                    {"Layout/Login.json", AssetType::Layout, Bytes(R"({"name":"Login","children":[]})"), {}},
                    {"Sound/click.wav", AssetType::AudioClip, PcmWav(2, 48000, {1, -1, 2, -2, 3, -3}), {}},
                });
    return path;
  }

  TempFolder folder;
  std::vector<std::string> errors;

 private:
  // What AddListener returned, kept because RemoveListener needs it.
  int listener_ = 0;
};

TEST_F(AssetBundleTest, LoadsEveryKindByNameAndType) {
  auto bundle = AssetBundle::LoadFromFile(WriteMixedBundle());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->Name(), "ui-mixed");
  // Names come back with their extensions and in the order they were written, not sorted.
  EXPECT_EQ(bundle->GetAllAssetNames(),
            (std::vector<std::string>{"UI/Mixed/Background.png", "UI/Mixed/Icons.atlas", "Config/notes.txt",
                                      "Materials/Glow.mat", "Layout/Login.json", "Sound/click.wav"}));

  auto texture = bundle->LoadAsset<Texture>("UI/Mixed/Background.png");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->Width(), 8);
  EXPECT_EQ(texture->Height(), 4);
  // Four bytes a pixel: 8 * 4 * 4 = 128 bytes.
  EXPECT_EQ(texture->Pixels().size(), 8u * 4 * 4);
  // The first byte is the red channel, which SolidPng sets to 200 by default.
  EXPECT_EQ(texture->Pixels()[0], 200);

  auto atlas = bundle->LoadAsset<SpriteAtlas>("UI/Mixed/Icons.atlas");
  ASSERT_TRUE(atlas);
  ASSERT_EQ(atlas->SpriteCount(), 2u);
  auto gem = atlas->GetSprite("gem");
  ASSERT_TRUE(gem);
  EXPECT_EQ(gem->Rect(), (SpriteRect{16, 0, 16, 16}));
  EXPECT_EQ(gem->Pivot(), (Vector2{0, 1}));
  // A sprite shares its atlas's page object instead of holding a texture of its own.
  EXPECT_EQ(gem->GetTexture(), atlas->Page());
  EXPECT_FALSE(atlas->GetSprite("missing"));

  EXPECT_EQ(bundle->LoadAsset<TextAsset>("Config/notes.txt")->Text(), "hello");
  auto material = bundle->LoadAsset<Material>("Materials/Glow.mat");
  EXPECT_EQ(material->ShaderName(), "UI/Glow");
  EXPECT_FLOAT_EQ(material->GetFloat("power"), 2.5f);
  EXPECT_EQ(bundle->LoadAsset<Layout>("Layout/Login.json")->Document()["name"], "Login");
  auto clip = bundle->LoadAsset<AudioClip>("Sound/click.wav");
  EXPECT_EQ(clip->Channels(), 2);
  // The six samples written are interleaved stereo, so they make three frames.
  EXPECT_EQ(clip->FrameCount(), 3u);
  // Index 3 is the right sample of the second frame: the pairs are (1,-1), (2,-2), (3,-3).
  EXPECT_EQ(clip->Samples()[3], -2);

  // Asking for another type gives none; an unknown name gives none.
  EXPECT_FALSE(bundle->LoadAsset<Sprite>("Config/notes.txt"));
  // Unlike a payload that cannot be decoded, a failed lookup does not throw.
  EXPECT_FALSE(bundle->LoadAsset("No/such.png"));
}

TEST_F(AssetBundleTest, SubAssetsComeWithTheirAssetAndFilterByType) {
  auto bundle = AssetBundle::LoadFromFile(WriteMixedBundle());
  auto all = bundle->LoadAssetWithSubAssets("UI/Mixed/Icons.atlas");
  ASSERT_EQ(all.size(), 4u);  // atlas, page, two sprites
  // The asset itself comes first and its sub-assets follow; the identity check at the end of this
  // test uses that position.
  EXPECT_EQ(all[0]->Type(), AssetType::SpriteAtlas);
  auto sprites = bundle->LoadAssetWithSubAssets("UI/Mixed/Icons.atlas", AssetType::Sprite);
  ASSERT_EQ(sprites.size(), 2u);
  EXPECT_EQ(sprites[0]->Name(), "coin");

  // A texture's whole-page sprite takes the texture's size.
  auto imageSprites = bundle->LoadAssetWithSubAssets("UI/Mixed/Background.png", AssetType::Sprite);
  ASSERT_EQ(imageSprites.size(), 1u);
  EXPECT_EQ(AssetAs<Sprite>(imageSprites[0])->Rect(), (SpriteRect{0, 0, 8, 4}));

  // One is Background.png and the other is the page inside Icons.atlas, so sub-assets count in the
  // filter too.
  EXPECT_EQ(bundle->LoadAllAssets(AssetType::Texture).size(), 2u);
  // The same objects come back while the bundle is loaded.
  EXPECT_EQ(bundle->LoadAsset("UI/Mixed/Icons.atlas"), all[0]);
}

TEST_F(AssetBundleTest, UnloadKeepsOrDestroysWhatWasTaken) {
  std::string path = WriteMixedBundle();
  auto kept = AssetBundle::LoadFromFile(path);
  auto texture = kept->LoadAsset<Texture>("UI/Mixed/Background.png");
  // With false only the bundle is closed: the texture already taken keeps its size and stays
  // valid.
  kept->Unload(false);
  EXPECT_FALSE(kept->Loaded());
  EXPECT_FALSE(texture->Destroyed());
  EXPECT_EQ(texture->Width(), 8);
  // Loading from a closed bundle throws instead of giving none, so it cannot be mistaken for an
  // unknown name.
  EXPECT_THROW(kept->LoadAsset("UI/Mixed/Icons.atlas"), AssetError);

  auto destroyed = AssetBundle::LoadFromFile(path);
  auto atlas = destroyed->LoadAsset<SpriteAtlas>("UI/Mixed/Icons.atlas");
  auto coin = atlas->GetSprite("coin");
  // With true the assets taken from the bundle are destroyed as well. The variables still hold the
  // objects, which can be asked but are now empty: the atlas has no sprites and the sprite has no
  // texture.
  destroyed->Unload(true);
  EXPECT_TRUE(atlas->Destroyed());
  EXPECT_TRUE(coin->Destroyed());
  EXPECT_EQ(atlas->SpriteCount(), 0u);
  EXPECT_FALSE(coin->GetTexture());
}

TEST_F(AssetBundleTest, EachLoadReadsTheFileOnce) {
  std::string path = WriteMixedBundle();
  // The counter is static and other tests in the process raise it, so only the difference from
  // here is meaningful.
  uint64_t before = AssetBundle::FilesOpened();
  auto bundle = AssetBundle::LoadFromFile(path);
  bundle->LoadAllAssets();
  // Loading all the assets afterwards adds no further open; the one made by LoadFromFile serves
  // them.
  EXPECT_EQ(AssetBundle::FilesOpened() - before, 1u);
  AssetBundle::LoadFromFile(path);
  // Loading the same path again opens the file again, even though the first bundle is still held.
  EXPECT_EQ(AssetBundle::FilesOpened() - before, 2u);
}

TEST_F(AssetBundleTest, AcrossFramesTheRequestHandsOverTheBundle) {
  auto request = AssetBundle::LoadFromFileAsync(WriteMixedBundle());
  // No frame is run in between: asking for the bundle is enough to finish the request, which then
  // reports itself done and keeps giving the same bundle.
  auto bundle = request->Bundle();
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(request->IsDone());
  EXPECT_EQ(request->Bundle(), bundle);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("Config/notes.txt")->Text(), "hello");

  auto missing = AssetBundle::LoadFromFileAsync(folder / "ab/none");
  // A request for an absent file also completes, with no bundle and one logged error naming the
  // path.
  EXPECT_FALSE(missing->Bundle());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("ab/none"), std::string::npos);
}

// Files that are not bundles: each is refused with one error line naming the file and the reason.
TEST_F(AssetBundleTest, DamagedFilesAreRefusedWithAReason) {
  std::string valid = ReadWholeFile(WriteMixedBundle());
  // The index is valid in itself but points to assets/0, so a zip holding nothing else fails only
  // on the absent entry.
  const std::string good = R"({"format":1,"name":"x","assets":[{"name":"a.txt","type":"TextAsset","entry":"assets/0"}]})";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> entries;  // written as a zip unless raw is set
    std::string raw;
    const char* reason;
  };
  // The rows go from the outside in: first files that are no zip, then zips with a wrong or absent
  // index, then indexes with one bad field each. Half of a valid bundle counts as no archive
  // because a zip keeps its directory at the end, which the cut removes.
  const Case cases[] = {
      {"empty file", {}, "", "not a bundle archive"},
      {"plain text", {}, "just some text, no zip at all", "not a bundle archive"},
      {"truncated zip", {}, valid.substr(0, valid.size() / 2), "not a bundle archive"},
      {"no index", {{"assets/0", "x"}}, "", "no entry bundle.json"},
      {"index not JSON", {{"bundle.json", "{oops"}}, "", "not a JSON object"},
      {"other format", {{"bundle.json", R"({"format":2,"name":"x","assets":[]})"}}, "", "unknown format"},
      {"no name", {{"bundle.json", R"({"format":1,"assets":[]})"}}, "", "\"name\" must be a text"},
      {"unknown type",
       {{"bundle.json", R"({"format":1,"name":"x","assets":[{"name":"a","type":"Mesh","entry":"e"}]})"}, {"e", ""}},
       "", "no stored asset type"},
      {"missing entry", {{"bundle.json", good}}, "", "missing entry assets/0"},
      {"sprite rect not numbers",
       {{"bundle.json",
         R"({"format":1,"name":"x","assets":[{"name":"a","type":"Texture","entry":"e","sprites":[{"name":"s","rect":["0",0,1,1]}]}]})"},
        {"e", ""}},
       "", "whole numbers"},
  };
  int number = 0;
  for (auto& c : cases) {
    // Cleared for each case, since the check below expects exactly one error from this load alone.
    errors.clear();
    std::string path = folder / ("bad-" + std::to_string(number++));
    if (c.entries.empty()) std::ofstream(path, std::ios::binary) << c.raw;
    else WriteZip(path, c.entries);
    EXPECT_FALSE(AssetBundle::LoadFromFile(path)) << c.name;
    ASSERT_EQ(errors.size(), 1u) << c.name;
    EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(c.reason), std::string::npos) << c.name << ": " << errors[0];
  }
  errors.clear();
  EXPECT_FALSE(AssetBundle::LoadFromFile(folder / "absent"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("no such file"), std::string::npos);
}

// An entry damaged after the bundle was checked fails when it is taken, not before.
TEST_F(AssetBundleTest, DamagedEntryFailsItsLoadOnly) {
  const std::string index =
      R"({"format":1,"name":"x","assets":[{"name":"a.txt","type":"TextAsset","entry":"a"},)"
      R"({"name":"b.png","type":"Texture","entry":"b"}]})";
  std::string path = folder / "damaged";
  // WriteZip stores entries uncompressed, so the payload text can be found and altered in the
  // finished file. Entry b is stored intact but holds no image, which gives a second kind of
  // failure.
  WriteZip(path, {{"bundle.json", index}, {"a", "payload-bytes"}, {"b", "not a png"}});
  std::string bytes = ReadWholeFile(path);
  size_t at = bytes.find("payload-bytes");
  ASSERT_NE(at, std::string::npos);
  // Changing one letter for another keeps all sizes and offsets, so the archive still opens.
  bytes[at] = 'P';  // the stored CRC no longer matches
  folder.Write("damaged", bytes);

  auto bundle = AssetBundle::LoadFromFile(path);
  // Opening succeeds because the index is untouched and both entries exist; payloads are not
  // checked at this point.
  ASSERT_TRUE(bundle);
  EXPECT_THROW(bundle->LoadAsset("a.txt"), AssetError);
  // Caught by hand because the message matters here: it must come from the PNG decoder, not from
  // the archive.
  try {
    bundle->LoadAsset("b.png");
    ADD_FAILURE() << "a PNG that is not one loaded";
  } catch (const AssetError& e) {
    EXPECT_NE(std::string(e.what()).find("Not a PNG"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace sprout::engine::testing
