/*
 * Feeds good and bad bytes to the asset decoders and checks how they refuse. DecodePng answers a
 * refusal with an empty result and fills the error text when given one, while DecodeAsset throws
 * an AssetError whose message has to contain the reason.
 */
#include <gtest/gtest.h>

#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetSource.h"
#include "engine/assets/Material.h"
#include "engine/assets_fixture.h"

namespace sprout::engine::testing {
namespace {

TEST(AssetDecodeTest, PngRoundTripAndRefusals) {
  auto image = DecodePng(SolidPng(3, 2, 77));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(image->pixels[4], 77);
  std::string error;
  // The text opens with the first four bytes of the PNG signature, so a check of those alone would
  // let it through.
  EXPECT_FALSE(DecodePng(Bytes("\x89PNG but not really"), &error));
  EXPECT_FALSE(error.empty());
  auto cut = SolidPng(3, 2);
  // Half a file still has a proper start, so the refusal has to come from the missing rest.
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(DecodePng(cut, &error));
}

TEST(AssetDecodeTest, EntriesThatDoNotMakeTheirType) {
  struct Case {
    const char* name;
    AssetSource source;
    const char* reason;
  };
  // The sprite starts at 2 and is 4 wide, reaching 6 in a texture of 4. The oversized layout is
  // 8388608 letters plus two quotes, 8388610 bytes, just over the limit.
  const Case cases[] = {
      {"sprite outside its texture",
       {"t.png", AssetType::Texture, SolidPng(4, 4), {{"s", {2, 2, 4, 4}, {}}}},
       "outside"},
      {"material without shader",
       {"m.mat", AssetType::Material, Bytes(R"({"floats":{}})"), {}},
       "shader name"},
      {"material float not a number",
       {"m.mat",
        AssetType::Material,
        Bytes(R"({"shader":"s","floats":{"a":"1"}})"),
        {}},
       "not a number"},
      {"manifest not a table",
       {"m", AssetType::AssetBundleManifest, Bytes(R"({"bundles":[]})"), {}},
       "bundles table"},
      {"manifest dependency not a name",
       {"m",
        AssetType::AssetBundleManifest,
        Bytes(R"({"bundles":{"a":[1]}})"),
        {}},
       "not a name"},
      {"layout not JSON",
       {"l.json", AssetType::Layout, Bytes("{"), {}},
       "not valid JSON"},
      // Refused while it is read: a document this deep overflows the stack when
      // copied or walked.
      {"layout nested 100 000 deep",
       {"l.json",
        AssetType::Layout,
        Bytes(std::string(100000, '[') + std::string(100000, ']')),
        {}},
       "nested deeper than 1024 JSON levels"},
      {"layout over the size limit",
       {"l.json",
        AssetType::Layout,
        Bytes("\"" + std::string(8 << 20, 'x') + "\""),
        {}},
       "more than the limit of 8388608"},
  };
  for (auto& c : cases) {
    try {
      DecodeAsset(c.source);
      // Reached only when nothing was thrown; it records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << c.name << " decoded";
    } catch (const AssetError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
  }
  // A well-formed manifest shows that the refusals above come from the bad entries and not from
  // manifests in general.
  auto manifest = AssetAs<AssetBundleManifest>(
      DecodeAsset({"m", AssetType::AssetBundleManifest, Bytes(R"({"bundles":{"a":["b"],"b":[]}})"), {}}).front());
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->GetAllDependencies("a"), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace sprout::engine::testing
