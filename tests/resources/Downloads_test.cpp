/*
 * Downloads bundles from a local nginx into the data folder and checks which files are requested,
 * written and recorded. The fixture publishes a small content tree, puts part of it in the data
 * folder and builds the server list that the downloads are checked against. Tests start a
 * download, run frames until its callback fires, then compare nginx's request log, the files on
 * disk and the loader's local records. Failed downloads are expected to complete as well, so the
 * callback alone says nothing about success.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/ResourcesUtil.h"
#include "engine/Digest.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/TextAsset.h"
#include "hotupdate/JsonResTool.h"
#include "resources/Nginx.h"
#include "resources/ResourceFixture.h"
#include "resources/ResourceManager.h"

namespace sprout::testing {
namespace {

using engine::LogLevel;
namespace fs = std::filesystem;

// A published content tree served by nginx: the main layout depends on three bundles, of which
// "ui-local" is already in the data folder and "ui-missing" is not in the server's list.
class DownloadsTest : public ResourceTest {
 protected:
  // The order matters: the bundles must exist before they can be copied or hashed, and the server
  // address, the local manifest and the server list must be in place before the manifest is loaded
  // at the end.
  void SetUp() override {
    ResourceTest::SetUp();
    content = root.Path() / "server" / "content";
    bundles = BuildBundles({{"Layout/Main.json", "{}"}, {"UI/Local.txt", "local"}, {"UI/Missing.txt", "missing"},
                            {"UI/Remote.txt", "remote"}},
                           R"({"dependencies":{"Layout/Main.json":["UI/Local.txt","UI/Missing.txt","UI/Remote.txt"]}})",
                           content);
    server = std::make_unique<Nginx>(root.Path() / "server", root.Path() / "nginx");
    ASSERT_TRUE(server->Running());
    // Bundle names are appended to this address, so it has to end in a slash: "content/" and
    // "ab/layout-main" give the path /content/ab/layout-main.
    ResourcesUtil::SERVER_RES_URL = server->BaseUrl() + "content/";

    loader->CopyFilesDic(true);
    // Copying a file isn't enough; the loader also needs a local record of it. The manifest ab/ab
    // is among the two because the dependencies are read from it.
    for (const char* name : {"ab/ab", "ab/ui-local"}) {
      fs::create_directories(Data() / "ab");
      fs::copy_file(content / name, Data() / name);
      loader->UpdateLocalFilesDic(name, Record(name));
    }
    serverList = std::make_shared<FileInfoDictionary>();
    for (auto &name : bundles) {
      if (name == "ab/ui-missing")
        continue;
      LoadFileInfo record = Record(name, "", FileSourceType::Server);
      record.md5 = JsonResTool::FileMD5Coding((content / name).string());
      // The list gives sizes in kilobytes with a fraction, so a file of 1536 bytes is listed as
      // 1.5.
      record.size = float(fs::file_size(content / name)) / 1024;
      (*serverList)[name] = record;
    }
    loader->UpdateAssetBundleManifest(serverList);
    ASSERT_TRUE(loader->Manifest());
  }

  std::string CacheLog() const { return engine::testing::ReadWholeFile((Data() / "cache-version.bytes").string()); }

  fs::path content;
  std::vector<std::string> bundles;
  std::shared_ptr<FileInfoDictionary> serverList;
  std::unique_ptr<Nginx> server;
};

TEST_F(DownloadsTest, ABundleAndItsMissingDependenciesArriveOneAtATimeAndCompleteOnce) {
  int completions = 0;
  loader->OnDownLoadResource("ab/layout-main", [&] { ++completions; });
  ASSERT_TRUE(RunUntil([&] { return completions > 0; }));
  // Extra frames after the first completion give a second, unwanted one the chance to show up.
  RunFrames(5);
  EXPECT_EQ(completions, 1);
  // The bundle comes first and then its dependency. ui-local is already recorded as local and
  // ui-missing has no entry in the server list, so neither is requested.
  EXPECT_EQ(server->RequestedPaths(), (std::vector<std::string>{"/content/ab/layout-main", "/content/ab/ui-remote"}));

  for (const char* name : {"ab/layout-main", "ab/ui-remote"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(engine::testing::ReadWholeFile((Data() / name).string()),
              engine::testing::ReadWholeFile((content / name).string()));
    ASSERT_TRUE(loader->LocalFilesDic()->count(name));
    EXPECT_EQ(loader->LocalFilesDic()->at(name).source, FileSourceType::Server);
    // Once stored, the bundle must be looked up in the data folder, and its quoted name must
    // appear in cache-version.bytes.
    EXPECT_EQ(loader->GetResourceRootPath(name), ResourcesUtil::LOCAL_RES_PATH);
    EXPECT_NE(CacheLog().find("\"" + std::string(name) + "\""), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(Data() / "ab/ui-missing"));

  // Now it loads from the data folder with what it has of its dependencies.
  auto main = loader->OnLoadResourceInfo("ab/layout-main");
  EXPECT_TRUE(main->HasBundle());
  EXPECT_TRUE(loader->LoadAssetBundlesList().at("ab/ui-remote")->HasBundle());
  EXPECT_TRUE(loader->LoadAssetBundlesList().at("ab/ui-local")->HasBundle());
}

TEST_F(DownloadsTest, AServerErrorWritesAndRecordsNothing) {
  // The second round can ask for the same two names again because the first recorded neither of
  // them; two rounds of two requests give the four paths counted at the end.
  for (const char* base : {"fail/", "not-published/"}) {
    SCOPED_TRACE(base);
    ResourcesUtil::SERVER_RES_URL = server->BaseUrl() + base;
    int completions = 0;
    loader->OnDownLoadResource("ab/layout-main", [&] { ++completions; });
    ASSERT_TRUE(RunUntil([&] { return completions > 0; }));
    RunFrames(3);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(fs::exists(Data() / "ab/layout-main"));
    EXPECT_FALSE(fs::exists(Data() / "ab/ui-remote"));
    EXPECT_FALSE(loader->OnCheckLocalFile("ab/layout-main"));
    EXPECT_FALSE(loader->OnCheckLocalFile("ab/ui-remote"));
    EXPECT_FALSE(fs::exists(Data() / "cache-version.bytes"));
  }
  // Both names were tried, one after the other, each time.
  EXPECT_EQ(server->RequestedPaths().size(), 4u);
}

// Bytes the server list does not vouch for (another body, a longer one, a name
// it does not list) are neither written nor recorded; the rest of the work
// goes on.
TEST_F(DownloadsTest, OnlyBytesWithTheListedMd5AreWrittenAndRecorded) {
  const std::string genuine =
      engine::testing::ReadWholeFile((content / "ab/ui-remote").string());
  struct Case {
    const char *what;
    std::string served;
    bool listed;
    std::string sha256 = {};
  };
  // The first body has the listed length, so size alone can't reject it. The last one has the
  // right bytes and MD5, so the SHA-256 in the list has to be compared too.
  const Case cases[] = {
      {"same length, other bytes", std::string(genuine.size(), 'x'), true},
      {"longer than listed", genuine + std::string(4096, 'x'), true},
      {"not in the server list", genuine, false},
      // As a file crafted to share the MD5 would be.
      {"the listed md5, another sha256", genuine, true, std::string(64, 'a')},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Changes what nginx serves while the list keeps the MD5 of the genuine file.
    root.Write("server/content/ab/ui-remote", c.served);
    // A copy and not a reference, since the entry may be erased below and is put back from this at
    // the end of the round.
    const LoadFileInfo record = serverList->at("ab/ui-remote");
    if (c.listed)
      (*serverList)["ab/ui-remote"].sha256 = c.sha256;
    else
      serverList->erase("ab/ui-remote");
    int completions = 0;
    loader->OnDownLoadResource("ab/ui-remote", [&] { ++completions; });
    ASSERT_TRUE(RunUntil([&] { return completions > 0; }));
    EXPECT_FALSE(fs::exists(Data() / "ab/ui-remote"));
    EXPECT_FALSE(loader->OnCheckLocalFile("ab/ui-remote"));
    EXPECT_FALSE(fs::exists(Data() / "cache-version.bytes"));
    (*serverList)["ab/ui-remote"] = record;
  }
  // The log isn't cleared between rounds, so these counts cover all four cases.
  EXPECT_EQ(CountLines(LogLevel::Error, "ab/ui-remote not stored"), 3);
  EXPECT_EQ(CountLines(LogLevel::Error, "the server list has no record of it"),
            1);

  // The file it names still comes down with its dependency, checked by its
  // listed SHA-256.
  root.Write("server/content/ab/ui-remote", genuine);
  (*serverList)["ab/ui-remote"].sha256 = engine::DigestHex(
      engine::DigestKind::Sha256, std::span(reinterpret_cast<const uint8_t*>(genuine.data()), genuine.size()));
  // Asking for the layout bundle fetches ui-remote as its dependency. This shows that a correct
  // SHA-256 in the list lets the file through and that the earlier rejections left nothing behind
  // that blocks it.
  int completions = 0;
  loader->OnDownLoadResource("ab/layout-main", [&] { ++completions; });
  ASSERT_TRUE(RunUntil([&] { return completions > 0; }));
  EXPECT_TRUE(loader->OnCheckLocalFile("ab/ui-remote"));
  EXPECT_TRUE(loader->OnCheckLocalFile("ab/layout-main"));
}

TEST_F(DownloadsTest, AnEmptyNameCompletesAtOnceWithoutARequest) {
  int completions = 0;
  loader->OnDownLoadResource("", [&] { ++completions; });
  // Checked before a frame runs, so the callback must be called inside OnDownLoadResource itself.
  EXPECT_EQ(completions, 1);
  RunFrames(3);
  EXPECT_TRUE(server->RequestedPaths().empty());
}

TEST_F(DownloadsTest, ASingleServerFileIsWrittenWholeAndRecorded) {
  // Being longer, the old copy would leave its tail behind if the new bytes were written over it
  // without cutting the file.
  root.Write("data/ab/ui-remote", "an older copy that is longer than the new one");
  bool done = false;
  // OnDownLoadServerFile returns a routine, which has to be handed to StartRoutine for the loop to
  // run it.
  loader->StartRoutine(loader->OnDownLoadServerFile("ab/ui-remote", [&] { done = true; }));
  ASSERT_TRUE(RunUntil([&] { return done; }));
  EXPECT_EQ(engine::testing::ReadWholeFile((Data() / "ab/ui-remote").string()),
            engine::testing::ReadWholeFile((content / "ab/ui-remote").string()));
  // The replacement went through a temporary file that is gone again.
  std::vector<std::string> files;
  for (auto& entry : fs::directory_iterator(Data() / "ab")) files.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted first. Comparing the complete
  // listing exposes a leftover file of whatever name.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"ab", "ui-local", "ui-remote"}));
  EXPECT_TRUE(loader->OnCheckLocalFile("ab/ui-remote"));
}

// A name from the manifest and the server list that climbs out of the data folder is never
// requested or written; the rest of the work goes on.
TEST_F(DownloadsTest, ANameThatClimbsOutIsTreatedAsAFailedDownload) {
  // Replaces the local manifest. Dependency names in it lack the "ab/" prefix, so "../../escape"
  // becomes "ab/../../escape", which resolves to "escape" in the test's root folder, next to the
  // data folder.
  engine::WriteBundle((Data() / "ab/ab").string(), "ab",
                      {{LoaderManager::ManifestAssetName, engine::AssetType::AssetBundleManifest,
                        [] {
                          std::string t = R"({"bundles":{"layout-main":["../../escape","ui-remote"]}})";
                          return std::vector<uint8_t>(t.begin(), t.end());
                        }(),
                        {}}});
  // Drops the bundles loaded so far, so that the manifest update below works from the file just
  // written and not from the one opened in SetUp.
  loader->ClearBundles();
  (*serverList)["ab/../../escape"] = Record("ab/../../escape", "", FileSourceType::Server);
  // Placed where the climbing name would lead on the server side, so that a missing local file
  // can't be explained by a missing source.
  root.Write("server/escape", "should never arrive");
  loader->UpdateAssetBundleManifest(serverList);
  int completions = 0;
  loader->OnDownLoadResource("ab/layout-main", [&] { ++completions; });
  ASSERT_TRUE(RunUntil([&] { return completions > 0; }));
  EXPECT_EQ(completions, 1);
  // The refused dependency stops neither the bundle nor the dependency listed after it, and the
  // whole download still completes once.
  EXPECT_EQ(server->RequestedPaths(), (std::vector<std::string>{"/content/ab/layout-main", "/content/ab/ui-remote"}));
  EXPECT_FALSE(fs::exists(root.Path() / "escape"));
  EXPECT_FALSE(loader->OnCheckLocalFile("ab/../../escape"));
  EXPECT_EQ(CountLines(LogLevel::Error, "Resource name refused for a download"), 1);
}

TEST_F(DownloadsTest, OnDownloadFileHandsOverTheDownloadedBundlesRecord) {
  // A load tried before the download left an empty record behind.
  loader->UpdateLocalFilesDic("ab/ui-remote", Record("ab/ui-remote"));
  EXPECT_FALSE(loader->OnLoadResourceInfo("ab/ui-remote")->HasBundle());
  // Takes the name out of the local list again before the download, while the load above has
  // already met the bundle as empty.
  loader->LocalFilesDic()->erase("ab/ui-remote");

  ResourceInfoPtr record;
  bool called = false;
  // The separate flag tells a callback that passed a null record from one that never came.
  ResourceManager::OnDownloadFile("ab/ui-remote", [&](const ResourceInfoPtr& r) { record = r, called = true; });
  ASSERT_TRUE(RunUntil([&] { return called; }));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Path, "ab/ui-remote");
  // The record must now hold the downloaded bundle although an earlier load of the same name found
  // none.
  ASSERT_TRUE(record->HasBundle());
  EXPECT_EQ(record->GetResourceInfoObject<engine::TextAsset>()->Text(), "remote");
  // And the asset path that names it now loads from the downloaded bundle.
  EXPECT_EQ(ResourceManager::LoadResourceInfo("UI/Remote.txt"), record);
}

}  // namespace
}  // namespace sprout::testing
