/*
 * Packs a small folder tree with ZipHelper and checks the archives with tools that share no code
 * with it, the unzip command and Python's zipfile, before unpacking them again with ZipHelper. The
 * fixture writes the tree and holds the entry names expected from it. The tests cover plain and
 * encrypted archives, single files, and sources or targets that must be refused.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "hotupdate/ZipArchiveReader.h"
#include "hotupdate/ZipHelper.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;
using testing::Quoted;
using testing::RunPython;
using testing::Shell;
using testing::TempFolder;
using testing::WriteText;

class ZipPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(dir / "src/top.txt", "top level");
    // This file and old.zip are to be left out of the archive, which is why neither appears in
    // names.
    WriteText(dir / "src/top.txt.meta", "editor data");
    WriteText(dir / "src/old.zip", "an archive");
    // If the root's name were stripped from paths carelessly, this nested src folder would be lost
    // or misplaced.
    WriteText(dir / "src/src/nested.bytes", std::string(70000, 'n'));  // a folder named like the root
    WriteText(dir / "src/Lua/main.bytes", "main");
    fs::create_directories(dir / "src/empty");
  }
  // Names, CRC check and content as Python's zipfile sees them.
  int CheckWithPython(const std::string& archive, const std::string& expectedNames, const std::string& password = "") {
    // The names are compared as one sorted string, in which capitals come before small letters. A
    // failed assert ends Python with a non-zero status, and an empty password skips setpassword.
    return RunPython("import sys,zipfile\n"
                     "z=zipfile.ZipFile(sys.argv[1])\n"
                     "if sys.argv[3]: z.setpassword(sys.argv[3].encode())\n"
                     "names=','.join(sorted(z.namelist()))\n"
                     "assert names==sys.argv[2], names\n"
                     "assert z.testzip() is None\n"
                     "assert z.read('top.txt')==b'top level'\n"
                     "assert z.read('src/nested.bytes')==b'n'*70000\n",
                     {archive, expectedNames, password});
  }

  TempFolder dir;
  // Folders have entries of their own ending in a slash, even the empty one. Paths are relative to
  // the packed folder, so "src/" here is the nested one.
  const std::string names = "Lua/,Lua/main.bytes,empty/,src/,src/nested.bytes,top.txt";
};

TEST_F(ZipPackTest, FolderArchivesPassUnzipAndPython) {
  ASSERT_TRUE(ZipHelper::ZipDirectory(dir / "src", dir / "ours.zip"));
  EXPECT_EQ(Shell("unzip -t -q " + Quoted(dir / "ours.zip")), 0);
  EXPECT_EQ(CheckWithPython(dir / "ours.zip", names), 0);
  ZipHelper::UnZip(dir / "ours.zip", dir / "back");
  // The empty folder survives only because it has its own entry.
  EXPECT_TRUE(fs::is_directory(dir / "back/empty"));
  EXPECT_FALSE(fs::exists(dir / "back/top.txt.meta"));
  EXPECT_FALSE(fs::exists(dir / "back/old.zip"));
  EXPECT_EQ(testing::ReadText(dir / "back/src/nested.bytes"), std::string(70000, 'n'));
}

TEST_F(ZipPackTest, EncryptedArchivesOpenWithThePasswordOnly) {
  ASSERT_TRUE(ZipHelper::Zip(dir / "src", dir / "locked.zip", "s3cret"));
  EXPECT_EQ(Shell("unzip -t -q -P s3cret " + Quoted(dir / "locked.zip")), 0);
  // Shows that the content is really encrypted, since an unencrypted archive would pass with any
  // password.
  EXPECT_NE(Shell("unzip -t -q -P wrong " + Quoted(dir / "locked.zip")), 0);
  EXPECT_EQ(CheckWithPython(dir / "locked.zip", names, "s3cret"), 0);
  ZipHelper::UnZip(dir / "locked.zip", dir / "back", "s3cret");
  EXPECT_EQ(testing::ReadText(dir / "back/src/nested.bytes"), std::string(70000, 'n'));
  // A missing password and a wrong one both end in ZipError, so a caller has one type to catch.
  EXPECT_THROW(ZipHelper::UnZip(dir / "locked.zip", dir / "nopassword"), ZipError);
  EXPECT_THROW(ZipHelper::UnZip(dir / "locked.zip", dir / "wrong", "wrong"), ZipError);
}

TEST_F(ZipPackTest, SingleFilesAndWhatCannotBePacked) {
  // Zip accepts a file as well as a folder. A single file is stored under its bare name, without
  // the folders leading to it.
  ASSERT_TRUE(ZipHelper::Zip(dir / "src/src/nested.bytes", dir / "one.zip"));
  EXPECT_EQ(RunPython("import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\n"
                      "assert z.namelist()==['nested.bytes'], z.namelist()\nassert z.testzip() is None\n",
                      {dir / "one.zip"}),
            0);
  ASSERT_TRUE(ZipHelper::ZipFile(dir / "src/top.txt", dir / "one-locked.zip", "pw"));
  EXPECT_EQ(Shell("unzip -t -q -P pw " + Quoted(dir / "one-locked.zip")), 0);

  EXPECT_FALSE(ZipHelper::ZipDirectory(dir / "nothing", dir / "nothing.zip"));
  // A refused source must not leave an empty or partial archive behind.
  EXPECT_FALSE(fs::exists(dir / "nothing.zip"));
  EXPECT_FALSE(ZipHelper::ZipFile(dir / "nothing", dir / "nothing.zip"));
  EXPECT_FALSE(ZipHelper::Zip(dir / "nothing", dir / "nothing.zip"));
  // This path exists but is neither a regular file nor a folder, so existence alone is not enough.
  EXPECT_FALSE(ZipHelper::Zip("/dev/null", dir / "nothing.zip"));
  // Here the source is good and the target is the problem: the missing parent folders are not
  // created, and the call returns false.
  EXPECT_FALSE(ZipHelper::ZipDirectory(dir / "src", dir / "no/such/folder/x.zip"));
}

}  // namespace
}  // namespace sprout
