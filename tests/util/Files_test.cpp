// File helpers on a real temporary folder, plain and zlib-compressed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hotupdate/ZlibHelper.h"
#include "util/HelperUtil.h"

namespace sprout::testing {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder named after the process id and removes it afterwards, so tests
// may leave files behind and parallel processes don't meet.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("helperutil-files-" + std::to_string(::getpid()));
    // Clears whatever an earlier run with the same process id left, since create_directories
    // accepts an existing folder with its contents.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string At(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(FilesTest, BytesRoundTripAndTruncate) {
  // Zero bytes in the middle and a 255 show that the content is treated as binary, not as text
  // that ends at a zero.
  const std::vector<uint8_t> bytes{0, 1, 2, 255, 0, 7};
  HelperUtil::OnSaveByteFile(At("b.bin"), bytes);
  EXPECT_EQ(HelperUtil::OnReadByteFile(At("b.bin")), bytes);
  HelperUtil::OnSaveByteFile(At("b.bin"), {9});
  EXPECT_EQ(HelperUtil::OnReadByteFile(At("b.bin")), (std::vector<uint8_t>{9})) << "truncated, not overwritten in place";
  // A missing file gives nullopt, which callers can tell apart from an empty file's empty vector.
  EXPECT_EQ(HelperUtil::OnReadByteFile(At("missing.bin")), std::nullopt);
}

TEST_F(FilesTest, JsonTextPlainAndCompressed) {
  // Contains one character of three UTF-8 bytes; the size check below counts bytes, so a change of
  // encoding on the way to disk would show.
  const std::string json = "{\"name\":\"\xe4\xbd\xa0\",\"n\":[1,2,3]}";
  HelperUtil::OnSaveJsonFile(At("plain.json"), json, false);
  HelperUtil::OnSaveJsonFile(At("zip.json"), json, true);
  EXPECT_EQ(fs::file_size(At("plain.json")), json.size());
  auto stored = HelperUtil::OnReadByteFile(At("zip.json"));
  ASSERT_TRUE(stored);
  // Uncompressing the raw bytes directly proves that the flag changed the stored form, which a
  // round trip through the same helper could not.
  EXPECT_EQ(ZlibHelper::Uncompress(*stored), std::vector<uint8_t>(json.begin(), json.end())) << "zlib format on disk";
  EXPECT_EQ(HelperUtil::OnReadJsonFile(At("plain.json"), false), json);
  EXPECT_EQ(HelperUtil::OnReadJsonFile(At("zip.json"), true), json);
  EXPECT_EQ(HelperUtil::OnReadJsonFile(At("none.json"), true), std::nullopt);
  EXPECT_THROW(HelperUtil::OnReadJsonFile(At("plain.json"), true), ZlibError) << "reads do not catch";
}

TEST_F(FilesTest, FailuresRaiseAndDeletesAreQuietWhenNothingIsThere) {
  EXPECT_THROW(HelperUtil::OnSaveByteFile(At("no/such/folder/f.bin"), {1}), std::system_error)
      << "no folders are created";
  EXPECT_FALSE(fs::exists(dir / "no"));

  fs::create_directories(dir / "tree/inner");
  std::ofstream(dir / "tree/inner/f.txt") << "x";
  // Each delete helper handles its own kind: given a folder, the file one leaves it and its
  // contents alone.
  HelperUtil::OnDeleteFile(At("tree"));  // a folder is not a file
  EXPECT_TRUE(fs::exists(dir / "tree"));
  HelperUtil::OnDeleteFile(At("tree/inner/f.txt"));
  EXPECT_FALSE(fs::exists(dir / "tree/inner/f.txt"));
  // Removes the folder together with "inner", which is still inside it.
  HelperUtil::OnDeleteFolder(At("tree"));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_NO_THROW(HelperUtil::OnDeleteFile(At("gone")));
  EXPECT_NO_THROW(HelperUtil::OnDeleteFolder(At("gone")));
}

}  // namespace
}  // namespace sprout::testing
