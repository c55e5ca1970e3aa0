/*
 * Publishes a small content tree into a temporary folder and reads the result back with the same
 * list, zip, script and patch readers that a device uses. The fixture writes the content and app
 * folders, Options points a PublishOptions at them, and Publisher::Run fills dir/server and the
 * app's StreamingAssets. Runs within a test build on one another: a later version names an earlier
 * one as its base, so the order of edits and runs decides what a hot fix or patch holds. The last
 * test calls the folder scan directly, without a publish.
 */
#include "hotupdate/publish/Publisher.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "StaticServer.h"
#include "TestSupport.h"
#include "hotupdate/DeltaPatch.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ScriptFileCodec.h"
#include "hotupdate/ZipHelper.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;
using testing::HttpGet;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteText;

class PublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The document is static and outlives a test, so what an earlier test left in it is dropped
    // first.
    JsonResTool::jsonData.reset();
    WriteText(dir / "content/Lua/main.lua", "print('main')\n");
    WriteText(dir / "content/Lua/net/socket.lua", "return {}\n");
    WriteText(dir / "content/Config/game_text.txt", R"([{"strName":"HotFix_Text_1","strText":"Reading"}])");
    // 3000 bytes, so that the range request from byte 1000 has exactly 2000 left to return.
    WriteText(dir / "content/ab/ui-login", std::string(3000, 'u'));
    // Both files below ab/extra belong to the bundle that Options declares, which keeps them out
    // of the server list.
    WriteText(dir / "content/ab/extra/boss", std::string(64, 'b'));
    WriteText(dir / "content/ab/extra/boss2.ab", "second");
    WriteText(dir / "content/build_info", "never listed");
    WriteText(dir / "content/.cache/hidden.txt", "never listed");
    WriteText(dir / "content/Config/notes.png", "no resource");
    // Key and iv differ from the ones ReadScriptCipher gives for a missing app folder, so a decode
    // shows which pair was used.
    WriteText(dir / "app/build_settings.json", R"({"script_key":"Another_Key_Text","script_iv":"iv-text"})");
  }

  PublishOptions Options(const std::string& version) const {
    PublishOptions o;
    o.contentFolder = dir / "content";
    o.version = version;
    o.outputFolder = dir / "server";
    o.appFolder = dir / "app";
    o.hotfix = true;
    o.bundles = {{"extra", "ab/extra", 3}};
    // Fills scriptKey and scriptIv through the references, from the build_settings.json that SetUp
    // wrote.
    Publisher::ReadScriptCipher(o.appFolder, o.scriptKey, o.scriptIv);
    return o;
  }

  TempFolder dir;
};

// The dictionary iterates in byte order of its keys, upper case before lower case. The expected
// name vectors in these tests are written in that order.
FileInfoDictionary ListOf(const std::vector<uint8_t>& bytes, FileSourceType source = FileSourceType::Server) {
  FileInfoDictionary dict;
  JsonResTool::LoadPathFile(source, bytes, dict);
  return dict;
}

// FileMD5Coding takes a path, so the bytes pass through a probe file that the next call
// overwrites. It lies beside content and is therefore not published.
std::string Md5Of(const TempFolder& dir, const std::vector<uint8_t>& bytes) {
  testing::WriteBytes(dir / "md5-probe", bytes);
  return JsonResTool::FileMD5Coding(dir / "md5-probe");
}

TEST_F(PublishTest, ServedTreeReadsBackThroughTheRuntimeReaders) {
  Publisher::Run(Options("1.0.0"));
  // This is the one edit between the two runs, so the 1.0.1 hot fix must hold a single record.
  WriteText(dir / "content/Lua/main.lua", "print('main, fixed')\n");
  auto second = Options("1.0.1");
  second.baseVersion = "1.0.0";
  const PublishSummary summary = Publisher::Run(second);
  EXPECT_EQ(summary.scripts, 2u);
  EXPECT_EQ(summary.zips, 2u);

  testing::StaticServer nginx(dir / "server");
  // Options sets no platform, so the version folder lies below the default one, android.
  const std::string r = nginx.BaseUrl() + "android/1.0.1/";

  // The file list: every record's file is served at name + extension with that MD5 and size.
  const auto listReply = HttpGet(r + "server-version.bytes");
  ASSERT_EQ(listReply.status, 200);
  const auto list = ListOf(listReply.body);
  std::vector<std::string> names;
  for (const auto& [name, info] : list) names.push_back(name);
  // The bundle's two files, build_info, the dot folder and the .png are absent from the list.
  EXPECT_EQ(names, (std::vector<std::string>{"Config/game_text", "Lua/main", "Lua/net/socket", "ab/ui-login"}));
  for (const auto& [name, info] : list) {
    // A fullName of main.bytes gives ".bytes"; ui-login has no dot, and substr at size() gives an
    // empty extension where npos would throw.
    const std::string ext = info.fullName.substr(info.fullName.rfind('.') == std::string::npos ? info.fullName.size()
                                                                                             : info.fullName.rfind('.'));
    const auto file = HttpGet(r + name + ext);
    ASSERT_EQ(file.status, 200) << name;
    EXPECT_EQ(Md5Of(dir, file.body), info.md5) << name;
    // Listed sizes are KiB written as text. Both sides go through SizeText, so the rounding in the
    // list does not count as a difference.
    EXPECT_EQ(JsonResTool::SizeText(info.size), JsonResTool::SizeText(static_cast<float>(file.body.size() / 1024.0)));
  }
  EXPECT_EQ(list.at("Lua/main").fullName, "main.bytes");
  const auto script = HttpGet(r + "Lua/main.bytes");
  EXPECT_EQ(ScriptFileCodec::Decode(script.body, "Another_Key_Text", "iv-text"), testing::Bytes("print('main, fixed')\n"));
  // The pair used by an app without settings does not open the script, and a wrong pair yields
  // nullopt instead of garbled text.
  EXPECT_EQ(ScriptFileCodec::Decode(script.body, "Plomb_Ridge_Fox", "qubel"), std::nullopt);

  // Byte ranges for resumed zip downloads.
  const auto part = HttpGet(r + "ab/ui-login", "1000-");
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body.size(), 2000u);
  EXPECT_EQ(part.headers.at("content-length"), "2000");

  // Hot fixes: the earlier one carried forward, the new one holding only what changed.
  const auto hotfixReply = HttpGet(r + "ZipHotFix/zipbundle-list.bytes");
  ASSERT_EQ(hotfixReply.status, 200);
  const auto hotfixes = JsonResTool::LoadHotfixList(hotfixReply.body);
  ASSERT_EQ(hotfixes.size(), 2u);
  EXPECT_EQ(hotfixes[0].rank, 100);
  // Size and MD5 are taken from the record itself here; the loop below checks them against the zip
  // that is served.
  EXPECT_EQ(hotfixes[1], (ZipHotfix{"1.0.1", 101, hotfixes[1].size, "ZipHotFix/1.0.1.zip", hotfixes[1].md5}));
  for (const auto& hotfix : hotfixes) {
    const auto zip = HttpGet(r + hotfix.fullName);
    ASSERT_EQ(zip.status, 200);
    // A hot fix lists its size in bytes, unlike the file records, which use KiB.
    EXPECT_EQ(static_cast<double>(zip.body.size()), hotfix.size);
    EXPECT_EQ(hotfix.md5, Md5Of(dir, zip.body));
    const std::string local = dir / ("device-" + hotfix.version);
    testing::WriteBytes(local + ".zip", zip.body);
    ZipHelper::UnZip(local + ".zip", local);
    const auto records = ListOf(ReadBytes(local + "/hotfix-version.bytes"), FileSourceType::Downloaded);
    // The first version had no base, so its hot fix holds the whole list of four; the second holds
    // the edited script.
    if (hotfix.version == "1.0.1") {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records.begin()->first, "Lua/main");
    } else {
      EXPECT_EQ(records.size(), 4u);
    }
    for (const auto& [name, info] : records) {
      EXPECT_EQ(JsonResTool::FileMD5Coding(local + "/" + name + info.fullName.substr(info.fullName.find('.') == std::string::npos ? info.fullName.size() : info.fullName.rfind('.'))), info.md5) << name;
    }
  }

  // The zip bundle: entries below the local ab/ folder, records named from the content root.
  const auto bundleReply = HttpGet(r + "ZipBundle/zipbundle-version.bytes");
  ASSERT_EQ(bundleReply.status, 200);
  const auto bundles = JsonResTool::LoadZipBundleList(bundleReply.body);
  ASSERT_EQ(bundles.size(), 1u);
  EXPECT_EQ(bundles[0].name, "extra");
  EXPECT_EQ(bundles[0].level, 3);
  // A bundle's fullName comes without an extension, whereas a hot fix's already ends in .zip.
  const auto bundleZip = HttpGet(r + bundles[0].fullName + ".zip");
  ASSERT_EQ(bundleZip.status, 200);
  EXPECT_EQ(static_cast<double>(bundleZip.body.size()), bundles[0].size);
  testing::WriteBytes(dir / "device/extra.zip", bundleZip.body);
  // Entries start below ab/ (extra/boss) while records start at the content root (ab/extra/boss),
  // so unpacking into ab/ makes the two agree.
  ZipHelper::UnZip(dir / "device/extra.zip", dir / "device/ab/");
  const auto bundleRecords = ListOf(ReadBytes(dir / "device/ab/zipload-version.bytes"));
  ASSERT_EQ(bundleRecords.size(), 2u);
  EXPECT_EQ(JsonResTool::FileMD5Coding(dir / "device/ab/extra/boss"), bundleRecords.at("ab/extra/boss").md5);
  EXPECT_EQ(JsonResTool::FileMD5Coding(dir / "device/ab/extra/boss2.ab"), bundleRecords.at("ab/extra/boss2").md5);
}

// Patches rebuild the new bytes from the old ones; a patch not worth it, a file new since the base
// and a base whose bytes no longer match its list get none.
TEST_F(PublishTest, DeltasPatchChangedFilesAgainstEachBase) {
  std::string bundle;
  // The numbers repeat after 10007 steps, and the 20000 of them make about 97,800 characters. That
  // leaves room for the edits at 50000 and 90000, which keep the length as it is.
  for (int i = 0; i < 20000; ++i) bundle += std::to_string(i * 7919 % 10007) + ",";
  WriteText(dir / "content/ab/ui-login", bundle);
  Publisher::Run(Options("1.0.0"));
  WriteText(dir / "content/Config/game_text.txt", "[]");  // too small for a patch to pay
  bundle.replace(50000, 40, std::string(40, 'z'));
  WriteText(dir / "content/ab/ui-login", bundle);
  auto second = Options("1.0.1");
  second.deltaBases = {"1.0.0"};
  const PublishSummary summary = Publisher::Run(second);

  const auto delta = JsonResTool::LoadPathFile(dir / "server/android/1.0.1/delta-list.bytes");
  ASSERT_TRUE(delta);
  // The scripts did not change and the text file is too small, which leaves the bundle as the one
  // record.
  ASSERT_EQ((*delta)["node"].size(), 1u);
  const auto& record = (*delta)["node"][0];
  const auto before = ListOf(ReadBytes(dir / "server/android/1.0.0/server-version.bytes"));
  const auto after = ListOf(ReadBytes(dir / "server/android/1.0.1/server-version.bytes"));
  EXPECT_EQ(record["name"], "ab/ui-login");
  EXPECT_EQ(record["baseMd5"], before.at("ab/ui-login").md5);
  EXPECT_EQ(record["md5"], after.at("ab/ui-login").md5);
  // The patch folder is named by the MD5 of the old bytes, so patches against different bases of
  // one file do not collide.
  const std::string patch = dir / ("server/android/1.0.1/delta/" + record["baseMd5"].get<std::string>() + "/ab/ui-login.zst");
  EXPECT_EQ(record["patchSize"].get<uint64_t>(), fs::file_size(patch));
  EXPECT_EQ(record["patchMd5"], Md5Of(dir, ReadBytes(patch)));
  // 40 changed bytes in about 97,800 must cost less than a twentieth, some 4,890 bytes.
  EXPECT_LT(record["patchSize"].get<uint64_t>(), bundle.size() / 20);
  EXPECT_EQ(summary.deltas, 1u);
  EXPECT_EQ(summary.deltaBytesSaved, bundle.size() - record["patchSize"].get<uint64_t>());
  DeltaPatch::apply(dir / "server/android/1.0.0/ab/ui-login", patch, dir / "rebuilt", bundle.size(), 27);
  EXPECT_EQ(testing::ReadText(dir / "rebuilt"), bundle);

  // A base folder whose bytes were changed after publishing is no reference.
  WriteText(dir / "server/android/1.0.1/ab/ui-login", "tampered");
  bundle.replace(90000, 10, std::string(10, 'y'));
  WriteText(dir / "content/ab/ui-login", bundle);
  auto third = Options("1.0.2");
  third.deltaBases = {"1.0.1"};
  EXPECT_EQ(Publisher::Run(third).deltas, 0u);

  auto missing = Options("1.0.3");
  missing.deltaBases = {"0.9"};
  EXPECT_THROW(Publisher::Run(missing), PublishError);
  // A base that does not exist must stop the run before a version folder is left behind.
  EXPECT_FALSE(fs::exists(dir / "server/android/1.0.3"));
}

TEST_F(PublishTest, AppPackageGetsPackagedContentScriptsZipAndTheirLists) {
  Publisher::Run(Options("2.0.0"));
  const std::string s = dir / "app/StreamingAssets/";
  const auto packaged = ListOf(ReadBytes(s + "server-version.bytes"), FileSourceType::StreamingAssets);
  std::vector<std::string> names;
  for (const auto& [name, info] : packaged) names.push_back(name);
  // Scripts are missing here because they travel in Lua.zip with their own list, and the bundle's
  // files are not packaged.
  EXPECT_EQ(names, (std::vector<std::string>{"Config/game_text", "ab/ui-login"}));
  EXPECT_EQ(JsonResTool::FileMD5Coding(s + "ab/ui-login"), packaged.at("ab/ui-login").md5);

  // First start: Lua.zip unpacks into L + "Lua/", and lua-version.bytes becomes the local list.
  const std::string local = dir / "data/";
  ZipHelper::UnZip(s + "Lua.zip", local + "Lua/");
  const auto scripts = ListOf(ReadBytes(s + "lua-version.bytes"), FileSourceType::Downloaded);
  ASSERT_EQ(scripts.size(), 2u);
  for (const auto& [name, info] : scripts) {
    // Zip entries lack the Lua/ prefix that the records carry, hence the unpack into Lua/ and the
    // lookup from the folder above it.
    EXPECT_EQ(JsonResTool::FileMD5Coding(local + name + ".bytes"), info.md5) << name;
  }
  EXPECT_EQ(ScriptFileCodec::Decode(ReadBytes(local + "Lua/net/socket.bytes"), "Another_Key_Text", "iv-text"),
            testing::Bytes("return {}\n"));
}

TEST_F(PublishTest, RefusesUnsafeNamesAndKeepsExistingVersions) {
  // Each entry spoils one option of an otherwise valid set, so the throw can be put down to that
  // option.
  const std::vector<std::function<void(PublishOptions&)>> bad = {
      [](PublishOptions& o) { o.version = "../../etc"; },
      [](PublishOptions& o) { o.version = ""; },
      [](PublishOptions& o) { o.platform = "a/b"; },
      [](PublishOptions& o) { o.bundles = {{"x", "../outside", 0}}; },
      [](PublishOptions& o) { o.bundles = {{"x", "Lua", 0}}; },
      [](PublishOptions& o) { o.bundles = {{"x/y", "ab/extra", 0}}; },
      [](PublishOptions& o) { o.baseVersion = "9.9.9"; },
      [](PublishOptions& o) { o.contentFolder += "/missing"; },
  };
  for (size_t i = 0; i < bad.size(); ++i) {
    auto o = Options("3.0.0");
    bad[i](o);
    EXPECT_THROW(Publisher::Run(o), PublishError) << i;
  }
  EXPECT_FALSE(fs::exists(dir / "server/android/3.0.0"));
  // From server/android, the version "../../etc" would climb to dir/etc.
  EXPECT_FALSE(fs::exists(dir / "etc"));

  Publisher::Run(Options("3.0.0"));
  // An existing version is refused unless replace is set, and the refused run must leave the
  // published list in place.
  EXPECT_THROW(Publisher::Run(Options("3.0.0")), PublishError);
  EXPECT_TRUE(fs::exists(dir / "server/android/3.0.0/server-version.bytes"));
  auto replace = Options("3.0.0");
  replace.replace = true;
  EXPECT_NO_THROW(Publisher::Run(replace));

  WriteText(dir / "app/build_settings.json", "{broken");
  std::string key, iv;
  EXPECT_THROW(Publisher::ReadScriptCipher(dir / "app", key, iv), PublishError);
  // A missing app folder gives the default pair, while settings that exist but cannot be parsed
  // throw.
  Publisher::ReadScriptCipher(dir / "no-app", key, iv);
  EXPECT_EQ(key + "|" + iv, "Plomb_Ridge_Fox|qubel");
}

}  // namespace
}  // namespace sprout

namespace sprout {
namespace {

TEST(GetFileInfoTest, KeysAndExclusionsOfAScannedTree) {
  testing::TempFolder root;
  // Each file's content is its own path, which gives the files different bytes and known lengths.
  for (const std::string path : {"Lua/net/socket.lua", "ab/ab_depend", "ab.v2/bundle", "x.txt", "x.bytes", "deep/build_info",
                                 "Lua.zip", "lua-version.bytes", ".hidden/a.txt", "pic.png", "ab/ab.manifest"}) {
    testing::WriteText(root / path, path);
  }
  FileInfoDictionary all, streamAssets, lua;
  JsonResTool::GetFileInfo(root.path().string(), all, streamAssets, lua, root.dir(), false);
  std::vector<std::string> keys;
  for (const auto& [key, info] : all) keys.push_back(key);
  // A dot in a folder name is no extension; x.txt and x.bytes share a key and the first one met wins.
  EXPECT_EQ(keys, (std::vector<std::string>{"Lua/net/socket", "ab.v2/bundle", "ab/ab_depend", "x"}));
  EXPECT_EQ(all.at("x").fullName, "x.bytes");
  EXPECT_EQ(lua.size(), 1u);
  EXPECT_EQ(lua.count("Lua/net/socket"), 1u);
  EXPECT_EQ(streamAssets.count("Lua/net/socket"), 0u);
  // Four keys in all, less the one script.
  EXPECT_EQ(streamAssets.size(), 3u);
  EXPECT_EQ(all.at("ab/ab_depend").md5, JsonResTool::FileMD5Coding(root / "ab/ab_depend"));
  // "ab/ab_depend" has 12 characters, and 12/1024 is exact in binary, so the floats may be
  // compared for equality.
  EXPECT_EQ(all.at("ab/ab_depend").size, 12 / 1024.0f);
}

}  // namespace
}  // namespace sprout
