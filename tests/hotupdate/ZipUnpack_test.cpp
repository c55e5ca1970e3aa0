/*
 * Archives are made by outside tools (zip, bsdtar, Python's zipfile), sometimes patched byte by
 * byte, and then unpacked through ZipHelper, so the reader is judged against files it had no part
 * in making. Success is judged by reading the unpacked folder back as a path-to-content map and
 * comparing it with the source folder. Failure must surface as ZipError from UnZip and as false
 * from UnAsyncZip, with files already on disk left as they were. The cap test also swaps the
 * process-wide BuildSettings and has to put them back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "TestSupport.h"
#include "core/BuildSettings.h"
#include "hotupdate/ZipArchiveReader.h"
#include "hotupdate/ZipHelper.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;
using testing::Quoted;
using testing::ReadText;
using testing::Shell;
using testing::RunPython;
using testing::TempFolder;
using testing::WriteText;

// Relative path -> content ("/" for a folder) of everything under root.
std::map<std::string, std::string> TreeOf(const fs::path& root) {
  // The iterator throws when root does not exist, so an unpack that made no folder at all fails
  // the test instead of comparing as an empty tree.
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Forward slashes on every platform keep the keys comparable with the literals used in the
    // tests.
    const std::string rel = fs::relative(e.path(), root).generic_string();
    // is_directory follows symbolic links, so a link to a folder would also read "/" here; a test
    // that cares has to ask is_symlink itself.
    tree[rel] = e.is_directory() ? "/" : ReadText(e.path());
  }
  return tree;
}

// Each test gets its own fixture object, so its own temporary folder holding the same small source
// tree under src.
class ZipUnpackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteText(dir / "src/top.txt", "top level");
    // A long run of one letter deflates well, and in a stored archive it is easy to find again and
    // damage.
    WriteText(dir / "src/Lua/main.bytes", std::string(5000, 'm'));
    WriteText(dir / "src/Lua/net/socket.bytes", "socket code");
    // Folders without files survive only if the archive has entries for the folders themselves and
    // the reader acts on them.
    fs::create_directories(dir / "src/empty/inner");
  }
  // Archives lie beside src, not in it, so a tool never packs its own output. The path has to be
  // absolute because the shell commands change folder before using it.
  std::string Archive(const std::string& name) const { return dir / name; }

  TempFolder dir;
};

TEST_F(ZipUnpackTest, UnpacksArchivesMadeByInfoZipBsdtarAndPython) {
  ASSERT_EQ(Shell("cd " + Quoted(dir / "src") + " && zip -r -q " + Quoted(Archive("infozip.zip")) + " ."), 0);
  // -a picks the zip format from the file suffix. Packing "." makes bsdtar write names beginning
  // with "./", which must unpack to the same tree as zip's plain names.
  ASSERT_EQ(Shell("bsdtar -a -cf " + Quoted(Archive("bsdtar.zip")) + " -C " + Quoted(dir / "src") + " ."), 0);
  // os.walk yields folders apart from files, and each is written with a trailing '/' so that
  // empty/inner gets an entry. The two methods cover deflated and stored content.
  ASSERT_EQ(RunPython("import sys,os,zipfile\n"
                      "src,out=sys.argv[1],sys.argv[2]\n"
                      "for method,name in ((zipfile.ZIP_DEFLATED,'py-deflated.zip'),(zipfile.ZIP_STORED,'py-stored.zip')):\n"
                      "  with zipfile.ZipFile(os.path.join(out,name),'w',method) as z:\n"
                      "    for root,dirs,files in os.walk(src):\n"
                      "      for d in dirs: z.write(os.path.join(root,d),os.path.relpath(os.path.join(root,d),src)+'/')\n"
                      "      for f in files: z.write(os.path.join(root,f),os.path.relpath(os.path.join(root,f),src))\n",
                      {dir / "src", dir.path().string()}),
            0);
  const auto expected = TreeOf(dir / "src");
  for (const std::string name : {"infozip.zip", "bsdtar.zip", "py-deflated.zip", "py-stored.zip"}) {
    // Each archive gets a fresh folder, otherwise files from the one before would hide entries
    // that were not unpacked.
    const std::string out = dir / ("out-" + name);
    ZipHelper::UnZip(Archive(name), out);
    EXPECT_EQ(TreeOf(out), expected) << name;
  }
}

TEST_F(ZipUnpackTest, TraditionalEncryptionFromInfoZip) {
  ASSERT_EQ(Shell("cd " + Quoted(dir / "src") + " && zip -r -q -P s3cret " + Quoted(Archive("locked.zip")) + " ."), 0);
  ZipHelper::UnZip(Archive("locked.zip"), dir / "open", "s3cret");
  EXPECT_EQ(TreeOf(dir / "open"), TreeOf(dir / "src"));
  // The cipher's own password check is a single byte per entry, so a wrong password can pass it by
  // chance; the inflate or CRC-32 failure that follows must end in ZipError as well.
  EXPECT_THROW(ZipHelper::UnZip(Archive("locked.zip"), dir / "wrong", "guess"), ZipError);
  EXPECT_FALSE(ZipHelper::UnAsyncZip(Archive("locked.zip"), dir / "none", "", true));
}

TEST_F(ZipUnpackTest, CorruptArchivesFailClearly) {
  // -0 stores without compressing, so the 5000 letters appear in the archive as they are and can
  // be searched for.
  ASSERT_EQ(Shell("cd " + Quoted(dir / "src") + " && zip -r -q -0 " + Quoted(Archive("stored.zip")) + " ."), 0);
  const auto good = testing::ReadBytes(Archive("stored.zip"));
  // A flipped byte inside the stored content of Lua/main.bytes: only the CRC-32 can tell.
  auto flipped = good;
  const std::string content(5000, 'm');
  const auto at = std::search(flipped.begin(), flipped.end(), content.begin(), content.end());
  ASSERT_NE(at, flipped.end());
  // One letter is replaced in place, so sizes and offsets still agree and the headers parse as
  // before.
  at[100] = 'M';
  testing::WriteBytes(Archive("flipped.zip"), flipped);
  try {
    ZipHelper::UnZip(Archive("flipped.zip"), dir / "flipped");
    FAIL() << "a CRC mismatch must raise";
  } catch (const ZipError& e) {
    // The text is checked because a ZipError alone could come from some other failure.
    EXPECT_NE(std::string(e.what()).find("CRC-32 mismatch"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(ZipHelper::UnAsyncZip(Archive("flipped.zip"), dir / "flipped-async", "", true));

  // The cuts leave an empty file, less than one local header, a third of the archive, and
  // everything but the last 30 bytes. The end record takes the last 22 bytes, so even the mildest
  // cut loses it and part of the central directory.
  for (const size_t keep : {size_t{0}, size_t{10}, good.size() / 3, good.size() - 30}) {
    testing::WriteBytes(Archive("cut.zip"), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep)));
    EXPECT_THROW(ZipHelper::UnZip(Archive("cut.zip"), dir / "cut"), ZipError) << keep;
  }
  EXPECT_THROW(ZipHelper::UnZip(Archive("missing.zip"), dir / "missing"), ZipError);
  EXPECT_FALSE(ZipHelper::UnAsyncZip(Archive("missing.zip"), dir / "missing", "", true));
}

TEST_F(ZipUnpackTest, EntriesThatWouldLandOutsideAreSkipped) {
  // The doubled escapes reach Python as two backslashes and the archive as one. The link entry is
  // marked as coming from Unix, with the symbolic link mode in the upper 16 bits of its attributes
  // and the target as its content.
  ASSERT_EQ(RunPython("import sys,zipfile\n"
                      "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                      "  for n in ('../evil.txt','/abs.txt','C:/drive.txt','c:drive2.txt','..\\\\back.txt','a/../../up.txt','a/./ok2.txt','ok.txt'):\n"
                      "    z.writestr(n,'x')\n"
                      "  link=zipfile.ZipInfo('link')\n"
                      "  link.create_system=3\n"
                      "  link.external_attr=(0o120777<<16)\n"
                      "  z.writestr(link,'/etc/passwd')\n"
                      "  z.writestr('link/through.txt','x')\n",
                      {Archive("evil.zip")}),
            0);
  // One extra level lets the check see escapes: '../evil.txt' and 'a/../../up.txt' would both land
  // in deep, which is the folder listed below.
  const fs::path dest = dir / "deep/dest";
  ZipHelper::UnZip(Archive("evil.zip"), dest.string());
  // Harmless names still unpack, with the "." segment dropped. dest/link is a real folder, made
  // for through.txt; the link entry itself leaves nothing.
  EXPECT_EQ(TreeOf(dir / "deep"), (std::map<std::string, std::string>{{"dest", "/"},
                                                                        {"dest/a", "/"},
                                                                        {"dest/a/ok2.txt", "x"},
                                                                        {"dest/link", "/"},
                                                                        {"dest/link/through.txt", "x"},
                                                                        {"dest/ok.txt", "x"}}));
  EXPECT_FALSE(fs::exists("/abs.txt"));
  EXPECT_FALSE(fs::is_symlink(dest / "link"));
}

TEST_F(ZipUnpackTest, OverwriteRuleAndDestinationForms) {
  ASSERT_EQ(Shell("cd " + Quoted(dir / "src") + " && zip -r -q " + Quoted(Archive("a.zip")) + " ."), 0);
  WriteText(dir / "keep/top.txt", "mine");
  // With overwrite off an existing file is kept, yet entries that have no file there are still
  // written, as socket.bytes shows.
  ZipHelper::UnZip(Archive("a.zip"), dir / "keep", "", false);
  EXPECT_EQ(ReadText(dir / "keep/top.txt"), "mine");
  EXPECT_EQ(ReadText(dir / "keep/Lua/net/socket.bytes"), "socket code");
  ZipHelper::UnZip(Archive("a.zip"), dir / "keep");
  EXPECT_EQ(ReadText(dir / "keep/top.txt"), "top level");

  // Backslashes, a trailing '/' or none, and "" for the current folder.
  ZipHelper::UnZip(Archive("a.zip"), (dir.path() / "slashes").string() + "\\");
  EXPECT_TRUE(fs::exists(dir / "slashes/top.txt"));
  const auto before = fs::current_path();
  fs::create_directories(dir / "here");
  // The current folder belongs to the whole process, so it is put back before anything is checked.
  fs::current_path(dir / "here");
  ZipHelper::UnZip(Archive("a.zip"), "");
  fs::current_path(before);
  EXPECT_EQ(TreeOf(dir / "here"), TreeOf(dir / "src"));
}

// Names of the files under root that an interrupted entry would have left behind.
std::vector<std::string> TemporariesUnder(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // The mark is searched anywhere in the name, so a temporary with something after ".tmp" is
    // found too.
    if (e.path().filename().string().find(".tmp") != std::string::npos) found.push_back(e.path().string());
  }
  return found;
}

// The patches hit the uncompressed size, at offset 22 of the local header and 24 of the central
// one. The bomb entry declares 100 bytes but holds 1,000,000; the short one declares 2000 but
// holds 1000. In crc.zip a.txt comes before the damaged b.txt.
TEST_F(ZipUnpackTest, AFailingEntryLeavesTheFileItWouldReplaceAsItWas) {
  // b.txt fails its CRC-32 (a flipped stored byte), or inflates to far more than its entry
  // declares, or to less (sizes patched in both headers).
  ASSERT_EQ(RunPython("import sys,struct,zipfile\n"
                      "out=sys.argv[1]\n"
                      "with zipfile.ZipFile(out+'/crc.zip','w',zipfile.ZIP_STORED) as z:\n"
                      "  z.writestr('a.txt','new a')\n"
                      "  z.writestr('b.txt','m'*5000)\n"
                      "data=bytearray(open(out+'/crc.zip','rb').read())\n"
                      "at=data.find(b'm'*5000); data[at+100]=ord('M')\n"
                      "open(out+'/crc.zip','wb').write(data)\n"
                      "with zipfile.ZipFile(out+'/bomb.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
                      "  z.writestr('b.txt','x'*1000000)\n"
                      "data=bytearray(open(out+'/bomb.zip','rb').read())\n"
                      "for sig,off in ((b'PK\\x03\\x04',22),(b'PK\\x01\\x02',24)):\n"
                      "  at=data.find(sig); struct.pack_into('<I',data,at+off,100)\n"
                      "open(out+'/bomb.zip','wb').write(data)\n"
                      "with zipfile.ZipFile(out+'/short.zip','w',zipfile.ZIP_DEFLATED) as z:\n"
                      "  z.writestr('b.txt','y'*1000)\n"
                      "data=bytearray(open(out+'/short.zip','rb').read())\n"
                      "for sig,off in ((b'PK\\x03\\x04',22),(b'PK\\x01\\x02',24)):\n"
                      "  at=data.find(sig); struct.pack_into('<I',data,at+off,2000)\n"
                      "open(out+'/short.zip','wb').write(data)\n",
                      {dir.path().string()}),
            0);
  for (const std::string name : {"crc.zip", "bomb.zip", "short.zip"}) {
    SCOPED_TRACE(name);
    const fs::path dest = dir / ("dest-" + name);
    WriteText(dest / "b.txt", "good b");
    EXPECT_THROW(ZipHelper::UnZip(Archive(name), dest.string()), ZipError);
    EXPECT_EQ(ReadText(dest / "b.txt"), "good b");
    // The entry's partial output must be gone as well, not just kept away from b.txt.
    EXPECT_EQ(TemporariesUnder(dest), std::vector<std::string>{});
    EXPECT_FALSE(ZipHelper::UnAsyncZip(Archive(name), dest.string(), "", true));
    EXPECT_EQ(ReadText(dest / "b.txt"), "good b");
  }
  // Entries unpacked before the failing one stay; the guarantee is per file, not for the whole
  // archive.
  EXPECT_EQ(ReadText(dir / "dest-crc.zip/a.txt"), "new a");

  // Enciphered entries are inflated here, not by the zip library: the declared size stops them too.
  WriteText(dir / "plain/b.txt", std::string(1000000, 'x'));
  ASSERT_EQ(Shell("cd " + Quoted(dir / "plain") + " && zip -q -P pw " + Quoted(Archive("locked-bomb.zip")) + " b.txt"), 0);
  ASSERT_EQ(RunPython("import sys,struct\n"
                      "data=bytearray(open(sys.argv[1],'rb').read())\n"
                      "for sig,off in ((b'PK\\x03\\x04',22),(b'PK\\x01\\x02',24)):\n"
                      "  at=data.find(sig); struct.pack_into('<I',data,at+off,100)\n"
                      "open(sys.argv[1],'wb').write(data)\n",
                      {Archive("locked-bomb.zip")}),
            0);
  WriteText(dir / "dest-locked/b.txt", "good b");
  try {
    ZipHelper::UnZip(Archive("locked-bomb.zip"), dir / "dest-locked", "pw");
    ADD_FAILURE() << "an entry writing past its declared size must fail";
  } catch (const ZipError& e) {
    // Pinning the text shows that the size limit stopped the entry, not a rejected password or the
    // CRC-32.
    EXPECT_NE(std::string(e.what()).find("more than its declared 100 bytes"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadText(dir / "dest-locked/b.txt"), "good b");
  EXPECT_EQ(TemporariesUnder(dir / "dest-locked"), std::vector<std::string>{});
}

TEST_F(ZipUnpackTest, AZipDeclaringMoreThanTheCapIsRefusedBeforeAnythingIsWritten) {
  ASSERT_EQ(RunPython("import sys,zipfile\n"
                      "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                      "  z.writestr('sub/one.txt','1'*800)\n"
                      "  z.writestr('sub/two.txt','2'*800)\n",
                      {Archive("two.zip")}),
            0);
  // Use changes settings shared by all tests in the process, so a full copy is kept for the way
  // back.
  const BuildSettings saved = BuildSettings::Current();
  BuildSettings capped = saved;
  // The two entries declare 800 + 800 = 1600 bytes, one above this cap. Their deflated size is far
  // smaller, so only the declared sizes can trigger the refusal.
  capped.max_zip_total_bytes = 1599;
  BuildSettings::Use(capped);
  try {
    ZipHelper::UnZip(Archive("two.zip"), dir / "capped");
    // FAIL would return from the test here and leave the low cap in force for later tests.
    ADD_FAILURE() << "a zip above the cap must be refused";
  } catch (const ZipError& e) {
    EXPECT_NE(std::string(e.what()).find("above the limit"), std::string::npos) << e.what();
  }
  // Not even the destination folder may exist after a refusal.
  EXPECT_FALSE(fs::exists(dir / "capped"));
  // A total equal to the cap is allowed, so the limit is inclusive.
  capped.max_zip_total_bytes = 1600;
  BuildSettings::Use(capped);
  ZipHelper::UnZip(Archive("two.zip"), dir / "capped");
  BuildSettings::Use(saved);
  EXPECT_EQ(ReadText(dir / "capped/sub/two.txt"), std::string(800, '2'));
}

// The folder part keeps its trailing '/', and the file part is empty for a folder entry. Both
// strings are reused from call to call, so a part left over from the previous name would show up
// in the next comparison.
TEST(ZipEntryNameTest, SplitsFolderAndFile) {
  std::string d, f;
  ASSERT_TRUE(ZipArchiveReader::SplitEntryName("a/b/c.txt", d, f));
  EXPECT_EQ(d + "|" + f, "a/b/|c.txt");
  ASSERT_TRUE(ZipArchiveReader::SplitEntryName("a/b/", d, f));
  EXPECT_EQ(d + "|" + f, "a/b/|");
  ASSERT_TRUE(ZipArchiveReader::SplitEntryName("c.txt", d, f));
  EXPECT_EQ(d + "|" + f, "|c.txt");
  ASSERT_TRUE(ZipArchiveReader::SplitEntryName("a\\b.txt", d, f));
  EXPECT_EQ(d + "|" + f, "a/|b.txt");
  ASSERT_TRUE(ZipArchiveReader::SplitEntryName("x..y/..z", d, f));  // dots inside a name are fine
  // The explicit length keeps the zero byte and what follows it; a plain literal would end at "a".
  EXPECT_FALSE(ZipArchiveReader::SplitEntryName(std::string("a\0b", 3), d, f));
}

}  // namespace
}  // namespace sprout
