#include <gtest/gtest.h>

#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/Material.h"
#include "engine/assets_fixture.h"

namespace sprout::engine::testing {
namespace {

TEST(AssetDecodeTest, WavFilesBecomePcm16) {
  auto sound = DecodeWav(PcmWav(1, 22050, {0, 1000, -1000, 32767}));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->channels, 1);
  EXPECT_EQ(sound->frequency, 22050);
  EXPECT_EQ(sound->samples, (std::vector<int16_t>{0, 1000, -1000, 32767}));

  auto wav = PcmWav(1, 8000, {1, 2});
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  };
  auto truncated = wav;
  truncated.resize(wav.size() - 2);
  auto compressed = wav;
  compressed[20] = 2;  // format tag: not PCM
  const Case cases[] = {
      {"empty", {}, "not a WAV file"},
      {"text", Bytes("RIFF....WAVX"), "not a WAV file"},
      {"truncated data", truncated, "runs past the end"},
      {"not PCM", compressed, "not PCM"},
      {"header only", std::vector<uint8_t>(wav.begin(), wav.begin() + 12), "without data"},
  };
  for (auto& c : cases) {
    std::string error;
    EXPECT_FALSE(DecodeWav(c.bytes, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

TEST(AssetDecodeTest, PngRoundTripAndRefusals) {
  auto image = DecodePng(SolidPng(3, 2, 77));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(image->pixels[4], 77);
  std::string error;
  EXPECT_FALSE(DecodePng(Bytes("\x89PNG but not really"), &error));
  EXPECT_FALSE(error.empty());
  auto cut = SolidPng(3, 2);
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(DecodePng(cut, &error));
}

TEST(AssetDecodeTest, EntriesThatDoNotMakeTheirType) {
  struct Case {
    const char* name;
    AssetSource source;
    const char* reason;
  };
  const Case cases[] = {
      {"sprite outside its texture", {"t.png", AssetType::Texture, SolidPng(4, 4), {{"s", {2, 2, 4, 4}, {}}}}, "outside"},
      {"material without shader", {"m.mat", AssetType::Material, Bytes(R"({"floats":{}})"), {}}, "shader name"},
      {"material float not a number", {"m.mat", AssetType::Material, Bytes(R"({"shader":"s","floats":{"a":"1"}})"), {}},
       "not a number"},
      {"manifest not a table", {"m", AssetType::AssetBundleManifest, Bytes(R"({"bundles":[]})"), {}}, "bundles table"},
      {"manifest dependency not a name", {"m", AssetType::AssetBundleManifest, Bytes(R"({"bundles":{"a":[1]}})"), {}},
       "not a name"},
      {"layout not JSON", {"l.json", AssetType::Layout, Bytes("{"), {}}, "not valid JSON"},
  };
  for (auto& c : cases) {
    try {
      DecodeAsset(c.source);
      ADD_FAILURE() << c.name << " decoded";
    } catch (const AssetError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
  }
  auto manifest = AssetAs<AssetBundleManifest>(
      DecodeAsset({"m", AssetType::AssetBundleManifest, Bytes(R"({"bundles":{"a":["b"],"b":[]}})"), {}}).front());
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->GetAllDependencies("a"), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace sprout::engine::testing
