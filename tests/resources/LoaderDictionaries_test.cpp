/*
 * Checks how a LoaderManager fills and consults its packaged and local file dictionaries. The
 * tests write file lists into a temporary app package and data folder, have the loader read them,
 * join them with CopyFilesDic and look at the resulting records and root paths. Packaged files are
 * read by routines, so frames have to run before a result can be checked, and a list has to be
 * read before CopyFilesDic can carry it over. The later tests cover records added one by one,
 * lists that are absent or damaged, raw packaged bytes and a second loader.
 */
#include <gtest/gtest.h>

#include "core/ResourcesUtil.h"
#include "resources/ResourceFixture.h"

namespace sprout::testing {
namespace {

using engine::LogLevel;

class LoaderDictionariesTest : public ResourceTest {
 protected:
  // Reads the packaged list through the loader's routine and waits for its completion.
  void ReadPackagedList() {
    // Set by the completion callback, which makes a read that found nothing distinguishable from
    // one that never finished.
    bool completed = false;
    loader->StartRoutine(loader->OnStreamingAssetsFile(ResourcesUtil::STREAMING_ASSETS_URL + ResourcesUtil::ServerXmlFileName,
                                                       [&] { completed = true; }));
    ASSERT_TRUE(RunUntil([&] { return completed; }));
  }
  void WritePackagedList(const FileInfoDictionary& records) {
    WriteFileList(Package() / ResourcesUtil::ServerXmlFileName, records);
  }
};

TEST_F(LoaderDictionariesTest, WithoutHotUpdateLocalAndPackagedAreOneObject) {
  WritePackagedList({{"ab/ui-a", Record("ab/ui-a")}, {"Config/data", Record("Config/data", ".bytes")}});
  ReadPackagedList();
  ASSERT_EQ(loader->StreamingAssetsDic()->size(), 2u);
  // Record() defaults to Downloaded, so this source is given by the reading and not by the written
  // record.
  EXPECT_EQ(loader->StreamingAssetsDic()->at("ab/ui-a").source, FileSourceType::StreamingAssets);
  loader->CopyFilesDic(false);
  // Compares the dictionaries' identity, not their contents: an entry added through the local one
  // must show up in the packaged one.
  EXPECT_EQ(loader->LocalFilesDic(), loader->StreamingAssetsDic());
  loader->UpdateLocalFilesDic("ab/ui-new", Record("ab/ui-new", "", FileSourceType::StreamingAssets));
  EXPECT_TRUE(loader->StreamingAssetsDic()->count("ab/ui-new"));
  EXPECT_EQ(loader->LocalFilesDic()->at("ab/ui-new").source, FileSourceType::Downloaded) << "a fetched file";
}

TEST_F(LoaderDictionariesTest, WithHotUpdateDownloadedCopiesWinOverPackagedOnes) {
  WritePackagedList({{"ab/both", Record("ab/both")}, {"ab/packaged", Record("ab/packaged")}});
  // "ab/both" stands in both lists to show which copy wins; the other two names stand in one list
  // each.
  WriteFileList(Data() / ResourcesUtil::ServerXmlFileName, {{"ab/both", Record("ab/both")}, {"ab/local", Record("ab/local")}});
  ReadPackagedList();
  loader->LoadLocadVersionFile();
  loader->CopyFilesDic(true);
  EXPECT_NE(loader->LocalFilesDic(), loader->StreamingAssetsDic());

  struct Case {
    const char* name;
    std::string root;
  };
  // A name known locally resolves to the local root, one known only from the package to the
  // package folder with a trailing slash, and an unknown name to an empty string.
  const Case cases[] = {
      {"ab/both", ResourcesUtil::LOCAL_RES_PATH},
      {"ab/local", ResourcesUtil::LOCAL_RES_PATH},
      {"ab/packaged", Package().string() + "/"},
      {"ab/nowhere", ""},
  };
  for (auto& c : cases) EXPECT_EQ(loader->GetResourceRootPath(c.name), c.root) << c.name;
  EXPECT_EQ(loader->LocalFilesDic()->at("ab/both").source, FileSourceType::Downloaded);
}

TEST_F(LoaderDictionariesTest, RecordsArriveByTheirOwnRules) {
  loader->CopyFilesDic(true);
  // A stored record is always a downloaded one, whatever source it came with.
  loader->UpdateLocalFilesDic("ab/x", Record("ab/x", "", FileSourceType::StreamingAssets));
  EXPECT_EQ(loader->LocalFilesDic()->at("ab/x").source, FileSourceType::Downloaded);

  // Hot-fix records replace what is there and keep their own source.
  LoadFileInfo newer = Record("ab/x", "", FileSourceType::Server);
  // A checksum of its own makes the replacement visible here, and shows below that the on-demand
  // record did not overwrite it.
  newer.md5 = "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF";
  // The record is filed under its own name, "ab/x", whatever key it arrives with.
  loader->OnChangeLoadFiles({{"key-ignored", newer}});
  EXPECT_EQ(loader->LocalFilesDic()->at("ab/x"), newer);

  // A file fetched on demand is only added when the name is new.
  LoadFileInfo onDemand = Record("ab/x", "", FileSourceType::Server);
  loader->OnDownloadFiles(onDemand);
  EXPECT_EQ(loader->LocalFilesDic()->at("ab/x").md5, newer.md5);
  loader->OnDownloadFiles(Record("ab/y", "", FileSourceType::Server));
  EXPECT_TRUE(loader->OnCheckLocalFile("ab/y"));
  EXPECT_EQ(loader->GetResourceRootPath("ab/y"), ResourcesUtil::LOCAL_RES_PATH);
}

TEST_F(LoaderDictionariesTest, AFailedOrDamagedPackagedListKeepsWhatWasThereAndStillCompletes) {
  WritePackagedList({{"ab/kept", Record("ab/kept")}});
  ReadPackagedList();
  ASSERT_EQ(loader->StreamingAssetsDic()->size(), 1u);

  std::filesystem::remove(Package() / ResourcesUtil::ServerXmlFileName);
  // The helper asserts completion, so the callback must run even though the list is gone. The
  // earlier entry survives.
  ReadPackagedList();
  EXPECT_EQ(loader->StreamingAssetsDic()->size(), 1u);

  // A list that arrives but cannot be read: logged, nothing from it, no crash.
  root.Write("app/StreamingAssets/" + ResourcesUtil::ServerXmlFileName, "this is not a compressed list");
  ReadPackagedList();
  EXPECT_TRUE(loader->StreamingAssetsDic()->empty());
  // Two bad reads but one line: the absent list is not reported as unreadable. The count is
  // cumulative, hence 2 after the local list below.
  EXPECT_EQ(CountLines(LogLevel::Error, "cannot be read"), 1);

  // The same holds for the local list in the data folder.
  root.Write("data/" + ResourcesUtil::ServerXmlFileName, "damaged");
  loader->LoadLocadVersionFile();
  EXPECT_EQ(CountLines(LogLevel::Error, "cannot be read"), 2);
}

TEST_F(LoaderDictionariesTest, PackagedBytesOrNoneWhenMissing) {
  root.Write("app/StreamingAssets/Lua.zip", "zip bytes");
  // Two levels of optional: the outer one tells whether the callback has run, the inner one
  // whether there were bytes.
  std::optional<LoaderManager::MaybeBytes> found, missing;
  loader->StartRoutine(loader->OnStreamingAssetsByte(ResourcesUtil::STREAMING_ASSETS_URL + "Lua.zip",
                                                     [&](const LoaderManager::MaybeBytes& b) { found = b; }));
  loader->StartRoutine(loader->OnStreamingAssetsByte(ResourcesUtil::STREAMING_ASSETS_URL + "none.zip",
                                                     [&](const LoaderManager::MaybeBytes& b) { missing = b; }));
  ASSERT_TRUE(RunUntil([&] { return found && missing; }));
  ASSERT_TRUE(*found);
  EXPECT_EQ(std::string((*found)->begin(), (*found)->end()), "zip bytes");
  EXPECT_FALSE(*missing);
}

TEST_F(LoaderDictionariesTest, ANewLoaderIsTheInstanceWithEmptyDictionaries) {
  loader->UpdateLocalFilesDic("ab/x", Record("ab/x"));
  engine::Node* other = engine::Node::Create("Other");
  LoaderManager* second = other->AddComponent<LoaderManager>();
  EXPECT_EQ(LoaderManager::Instance(), second);
  // The first loader holds "ab/x" by now, so an empty dictionary shows that entries belong to one
  // loader and are not shared.
  EXPECT_TRUE(second->LocalFilesDic()->empty());
  EXPECT_TRUE(second->LoadAssetBundlesList().empty());
}

}  // namespace
}  // namespace sprout::testing
