/*
 * Checks the small pure helpers behind the file lists (size texts, version numbers, path tests)
 * and the two helpers that touch the disk, folder creation and MD5 text. The pure ones run through
 * tables of input and expected result. The disk ones work inside a temporary folder of their own,
 * so the tests share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "hotupdate/JsonResTool.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;

// Ties need inputs a float holds exactly: 64/1024 is 0.0625 and goes down to the even 0.062, while
// 192/1024 is 0.1875 and goes up to the even 0.188. Trailing zeros are dropped, and 0.0001 rounds
// away to "0".
TEST(FileListHelpersTest, SizeTextRoundsToThreeDecimalsTiesToEven) {
  const std::vector<std::pair<float, std::string>> cases = {
      {0.0f, "0"},          {3.0f, "3"},           {0.5f, "0.5"},         {12.345f, "12.345"},
      {1 / 1024.0f, "0.001"}, {64 / 1024.0f, "0.062"}, {192 / 1024.0f, "0.188"}, {0.0001f, "0"},
      {1000000.0f, "1000000"}, {1536.25f, "1536.25"}};
  for (const auto& [size, text] : cases) EXPECT_EQ(JsonResTool::SizeText(size), text) << size;
}

// The first three parts weigh 100, 10 and 1, and a fourth is ignored. A part that is no number
// counts as 0, so "1.x.3" gives 103. Parts are not capped at 9: "1.10.0" is 100 + 100 + 0 = 200,
// the same as "2.0".
TEST(FileListHelpersTest, VersionNumbers) {
  const std::vector<std::pair<std::optional<std::string>, int32_t>> cases = {
      {std::nullopt, 0}, {"", 0},        {"abc", 0},     {"1.2", 120},  {"0.0.9", 9},     {"1.2.3", 123},
      {"2.0", 200},      {"1.2.3.9", 123}, {"1.10.0", 200}, {"1..3", 103}, {"1.x.3", 103}, {" 1.2", 120}};
  for (const auto& [text, number] : cases) EXPECT_EQ(JsonResTool::OnVersionNumber(text), number) << text.value_or("none");
}

// The extension test is case-sensitive, and a path with no extension counts as a resource, even
// when a folder in it has a dot.
TEST(FileListHelpersTest, ResourceExtensionsAndPathsWithoutThem) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Lua/main.lua", true},   {"a/b.LUA", false},      {"ab/ab_depend", true}, {"ab/x.manifest", false},
      {"ui/font.ab", true},     {"a.b/c", true},         {"music/theme.mp3", true}, {"x.bytes", true},
      {"x.assetbundle", true},  {"y.png", false}};
  for (const auto& [path, resource] : cases) EXPECT_EQ(JsonResTool::IsResource(path), resource) << path;
  EXPECT_EQ(JsonResTool::GetFilePathWithoutExtension("Lua/net/socket.bytes"), "Lua/net/socket");
  // The cut is made at the dot even when it lies in a folder name, so the rest of the path is
  // lost.
  EXPECT_EQ(JsonResTool::GetFilePathWithoutExtension("ab.v2/bundle"), "ab");
  EXPECT_EQ(JsonResTool::GetFilePathWithoutExtension("ab/bundle"), std::nullopt);
}

TEST(FileListHelpersTest, CreateFolderMakesTheLeadingParts) {
  testing::TempFolder root;
  EXPECT_EQ(JsonResTool::CreateFolder("a/b/c.txt", root.dir()), "a/b/");
  EXPECT_TRUE(fs::is_directory(root / "a/b"));
  EXPECT_FALSE(fs::exists(root / "a/b/c.txt"));
  EXPECT_EQ(JsonResTool::CreateFolder("c.txt", root.dir()), "");
  // The last argument is how many trailing parts are left out: 2 drops both y and z. With only two
  // parts nothing remains to create, and the result is empty.
  EXPECT_EQ(JsonResTool::CreateFolder("x/y/z", root.dir(), 2), "x/");
  EXPECT_FALSE(fs::exists(root / "x/y"));
  EXPECT_EQ(JsonResTool::CreateFolder("x/y", root.dir(), 2), "");
}

TEST(FileListHelpersTest, Md5TextsAreUpperCaseHex) {
  testing::TempFolder dir;
  testing::WriteText(dir / "abc", "abc");
  EXPECT_EQ(JsonResTool::FileMD5Coding(dir / "abc"), "900150983CD24FB0D6963F7D28E17F72");
  std::vector<uint8_t> large(300000);
  // The i / 13 term keeps the bytes from repeating every 256, so a block read twice or out of
  // order would change the digest.
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + i / 13);
  testing::WriteBytes(dir / "large", large);
  // Python's hashlib gives an independent digest to compare with, written beside the input as
  // large.md5.
  ASSERT_EQ(testing::RunPython("import sys,hashlib\n"
                               "open(sys.argv[1]+'.md5','w').write(hashlib.md5(open(sys.argv[1],'rb').read()).hexdigest().upper())\n",
                               {dir / "large"}),
            0);
  EXPECT_EQ(JsonResTool::FileMD5Coding(dir / "large"), testing::ReadText(dir / "large.md5"));
  EXPECT_EQ(JsonResTool::FileMD5Coding(dir / "missing"), "");
  EXPECT_EQ(JsonResTool::FileMD5Coding(dir.path().string()), "");  // a folder is no file
}

}  // namespace
}  // namespace sprout
