/*
 * Checks how a logical name such as "Config/app_config" is turned into a file below the resources
 * folder, and which names are refused. The fixture builds a small application tree in a temporary
 * folder and points the global resources path at it for the length of a test.
 */
#include "engine/BuiltinResources.h"

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "engine/AppPaths.h"
#include "engine/Log.h"

namespace sprout::engine {
namespace {

using testing::TempFolder;

class BuiltinResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::Instance().SetStderr(false);
    // The path is shared by the whole process, so TearDown has to put the old value back.
    saved_ = AppPaths::resourcesFolder;
    folder.Write("app/Resources/Config/app_config.txt", R"(["a","b","c","d","e"])");
    folder.Write("app/Resources/Config/game_text.json", R"({"HotFix_Text_1":"x"})");
    // The explicit length is needed because the data holds a zero byte, at which a plain literal
    // would end.
    folder.Write("app/Resources/Data/table.bytes", std::string("\x01\x00\x02", 3));
    folder.Write("app/Resources/Both.txt", "from txt");
    folder.Write("app/Resources/Both.json", "from json");
    folder.Write("app/Resources/Empty.txt", "");
    folder.Write("app/Resources/Image.png", "not text");
    // This file and the next really exist where "../secret" and "../../passwd" lead, so a refusal
    // comes from the name and not from a missing file.
    folder.Write("app/secret.txt", "outside Resources");
    folder.Write("passwd.txt", "outside the app");
    // A folder whose name looks like a text file, to show that matching the name is not enough.
    std::filesystem::create_directories(folder.Path() / "app/Resources/Folder.txt");
    AppPaths::resourcesFolder = folder / "app/Resources";
  }
  void TearDown() override {
    AppPaths::resourcesFolder = saved_;
    Log::Instance().SetStderr(true);
  }

  TempFolder folder;

 private:
  std::string saved_;
};

// An empty file gives an empty text, while a missing one gives no value at all; callers can tell
// the two apart.
TEST_F(BuiltinResourcesTest, LogicalNamesFindTheirTextFile) {
  struct Case {
    std::string name;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"Config/app_config", R"(["a","b","c","d","e"])"},
      {"Config/game_text", R"({"HotFix_Text_1":"x"})"},
      {"Data/table", std::string("\x01\x00\x02", 3)},
      {"Both", "from txt"},  // the first extension in order wins
      {"Empty", ""},
      {"Config/missing", std::nullopt},
      {"Image", std::nullopt},   // not a text extension
      {"Folder", std::nullopt},  // a folder is no resource
      {"Config/app_config.txt", std::nullopt},  // names carry no extension
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuiltinResources::LoadText(c.name), c.text);
  }
}

TEST_F(BuiltinResourcesTest, NamesThatLeaveTheFolderAreRefused) {
  // The name with a zero byte is built with its full length of 19, or the part behind the zero
  // would be lost and the name would be a valid one.
  const std::string names[] = {"../secret", "../../passwd", "Config/../../secret", "/etc/passwd",
                               "Config\\..\\..\\secret", std::string("Config/app_config\0x", 19), "", ".."};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(BuiltinResources::IsSafeName(name));
    EXPECT_EQ(BuiltinResources::LoadText(name), std::nullopt);
  }
  EXPECT_TRUE(BuiltinResources::IsSafeName("Config/app_config"));
  // Two dots are refused only as a whole path segment, not at the start of a longer name.
  EXPECT_TRUE(BuiltinResources::IsSafeName("Layout/..hidden"));
}

// The caller's list of extensions decides what is found: LoadText() has no result for "Image", but
// a search that allows .png does.
TEST_F(BuiltinResourcesTest, TypedAssetsFindFilesByTheirOwnExtensions) {
  const std::string_view images[] = {".png", ".jpg"};
  auto found = BuiltinResources::Find("Image", images);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->filename(), "Image.png");
}

TEST_F(BuiltinResourcesTest, NoPackageMeansNoResources) {
  // An empty path stands for no package, and a name that loads in the other tests then has no
  // text.
  AppPaths::resourcesFolder.clear();
  EXPECT_EQ(BuiltinResources::LoadText("Config/app_config"), std::nullopt);
}

}  // namespace
}  // namespace sprout::engine
