/*
 * Checks the store of MD5 digests that unpacking fills, keyed by path. A digest can be taken once,
 * comes only from an unpack made while a Recording is alive, and is withheld after the file was
 * rewritten, replaced or removed. The first test goes through ZipHelper; the second puts digests
 * in by hand with Remember and then alters the file.
 */
#include "hotupdate/UnpackedDigests.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ZipHelper.h"

namespace sprout {
namespace {

using testing::TempFolder;
using testing::WriteText;

TEST(UnpackedDigestsTest, AnUnpackThatRecordsRemembersWhatItWroteOnceEach) {
  TempFolder dir;
  WriteText(dir / "src/a.txt", "first file");
  WriteText(dir / "src/sub/b.bin", std::string(70000, 'b'));
  ASSERT_TRUE(ZipHelper::ZipDirectory(dir / "src", dir / "pack.zip"));
  {
    // The recording ends with this block, before the checks, so its digests have to outlive it.
    UnpackedDigests::Recording recording;
    ASSERT_TRUE(ZipHelper::UnAsyncZip(dir / "pack.zip", dir / "out", "", true));
  }
  for (const char* relative : {"a.txt", "sub/b.bin"}) {
    SCOPED_TRACE(relative);
    const std::string path = dir.dir() + "out/" + relative;
    EXPECT_EQ(UnpackedDigests::Take(path), JsonResTool::FileMD5Coding(path));
    EXPECT_EQ(UnpackedDigests::Take(path), std::nullopt) << "taken twice";
  }
  // Outside a recording nothing is hashed or remembered.
  ASSERT_TRUE(ZipHelper::UnAsyncZip(dir / "pack.zip", dir / "again", "", true));
  EXPECT_EQ(UnpackedDigests::Take(dir / "again/a.txt"), std::nullopt);
}

TEST(UnpackedDigestsTest, ADigestIsNotTrustedOnceTheFileChanged) {
  TempFolder dir;
  struct Case {
    const char* name;
    void (*change)(const std::string& path);
  } cases[] = {
      {"rewritten in place", [](const std::string& path) { WriteText(path, "longer than the original"); }},
      {"replaced by another file",
       [](const std::string& path) {
         WriteText(path + ".new", "other bytes");
         std::filesystem::rename(path + ".new", path);
       }},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / "file.txt";
    // The texts differ in length as well as content: 15 characters here, 24 after the rewrite, 11
    // after the replacement.
    WriteText(path, "original bytes.");
    // Each case remembers afresh, because the path is shared and the case before left its file
    // changed.
    UnpackedDigests::Remember(path, JsonResTool::FileMD5Coding(path));
    c.change(path);
    EXPECT_EQ(UnpackedDigests::Take(path), std::nullopt);
  }
}

}  // namespace
}  // namespace sprout
