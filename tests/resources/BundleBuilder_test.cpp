/*
 * Builds bundles from in-memory source files plus a JSON description and checks what comes out.
 * One test loads the written bundles back to see which asset type each source received. The other
 * feeds in sources that must be rejected and looks at the error text and at what remains in the
 * output folder.
 */
#include <gtest/gtest.h>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Material.h"
#include "engine/audio_fixture.h"
#include "resources/BundleBuilder.h"
#include "resources/ResourceFixture.h"

namespace sprout::testing {
namespace {

namespace fs = std::filesystem;
using BundleBuilderTest = ResourceTest;

TEST_F(BundleBuilderTest, TypesFollowExtensionsAndPatterns) {
  // A bundle name is the source path in lower case, with slashes turned into dashes and the
  // extension dropped, so Layout/Main.json becomes ab/layout-main. The manifest ab/ab comes last.
  // The pattern makes that file a Layout, while the other .json file stays a TextAsset.
  auto names = BuildBundles({{"Materials/Glow.mat", R"({"shader":"UI/Glow"})"},
                             {"Layout/Main.json", R"({"name":"Main"})"},
                             {"Config/table.json", R"({"rows":[]})"}},
                            R"({"types":{"Layout/*.json":"Layout"}})", root.Path() / "out");
  EXPECT_EQ(names, (std::vector<std::string>{"ab/config-table", "ab/layout-main", "ab/materials-glow", "ab/ab"}));
  auto load = [&](const std::string& name) { return engine::AssetBundle::LoadFromFile((root.Path() / "out" / name).string()); };
  EXPECT_EQ(load("ab/layout-main")->LoadAsset("Layout/Main.json")->Type(), engine::AssetType::Layout);
  EXPECT_EQ(load("ab/config-table")->LoadAsset("Config/table.json")->Type(), engine::AssetType::TextAsset);
  EXPECT_EQ(load("ab/materials-glow")->LoadAsset<engine::Material>("Materials/Glow.mat")->ShaderName(), "UI/Glow");
}

TEST_F(BundleBuilderTest, SourcesThatCannotBecomeBundlesFailTheBuild) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> sources;
    std::string description;
    const char* reason;
  };
  // Past the default length at which music streams, and cut off half way: opening it reads fine.
  std::vector<uint8_t> flac =
      engine::testing::Encode(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, engine::testing::Tone(12.0, 48000));
  // The header at the front survives the cut, so the damage appears once the audio is decoded
  // towards its end. A check that merely opened the file would let it through.
  flac.resize(flac.size() / 2);
  // Each reason is a fragment that must occur in the error's text. In the first case both files
  // lose their extension and so claim the same bundle name.
  const Case cases[] = {
      {"two files, one bundle", {{"UI/a.png", "x"}, {"UI/a.txt", "y"}}, "", "both map to the bundle ab/ui-a"},
      {"dependency on a missing asset", {{"A.txt", "a"}}, R"({"dependencies":{"A.txt":["B.txt"]}})",
       "depends on a missing asset B.txt"},
      {"dependencies of a missing asset", {{"A.txt", "a"}}, R"({"dependencies":{"C.txt":[]}})", "missing asset C.txt"},
      {"description not JSON", {{"A.txt", "a"}}, "{", "not a JSON object"},
      {"unknown type", {{"A.txt", "a"}}, R"({"types":{"*.txt":"Mesh"}})", "unknown asset type"},
      {"image that is not one", {{"UI/bad.png", "not an image"}}, "", "UI/bad.png"},
      {"long music cut off",
       {{"Music/long.flac", std::string(flac.begin(), flac.end())}},
       "",
       "Music/long.flac: corrupt audio data"},
      {"atlas page outside", {{"UI/x.atlas", R"({"texture":"../../etc/passwd","sprites":[]})"}}, "", "refused"},
      {"the manifest's name", {{"ab.txt", "a"}}, "", "manifest's bundle name"},
  };
  int number = 0;
  for (auto& c : cases) {
    // A separate folder for each case keeps leftovers of one failed build from being blamed on
    // another.
    fs::path out = root.Path() / ("out-" + std::to_string(number++));
    try {
      BuildBundles(c.sources, c.description, out);
      ADD_FAILURE() << c.name << " built";
    } catch (const BundleBuildError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
    }
    // Nothing half-made is left where a bundle would be.
    std::error_code ec;
    // The builder may fail before it creates the folder. With the error code the iterator then
    // equals the end iterator and the loop is skipped, where the other overload would throw.
    for (auto& entry : fs::recursive_directory_iterator(out, ec))
      EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace sprout::testing
