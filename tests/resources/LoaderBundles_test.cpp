/*
 * Loads real bundles from the data folder, both synchronously and across frames, and checks how
 * their records are shared, emptied and filled again. The fixture builds a small set of bundles;
 * InstallAll records them as local and reads the manifest, after which bundles can be requested
 * with their dependencies. Records stay in LoadAssetBundlesList, so a repeated request normally
 * returns the same object. Differences in AssetBundle::FilesOpened tell a cached answer from a
 * real read, and counted log lines tell which failures were reported.
 */
#include <gtest/gtest.h>

#include "core/ResourcesUtil.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets_fixture.h"
#include "resources/ResourceFixture.h"

namespace sprout::testing {
namespace {

using engine::AssetBundle;
using engine::AssetType;
using engine::LogLevel;
using engine::testing::SolidPng;

// Copies by range rather than through a C string, so PNG data with zero bytes in it keeps its full
// length.
std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A login layout needing its background and the common icons, which need the font.
class LoaderBundlesTest : public ResourceTest {
 protected:
  // The dependencies form a chain: the layout names the background and the icons, and only the
  // icons name the font. Loading the layout therefore has to follow indirect dependencies too. The
  // atlas cuts two 16x16 sprites, coin and gem, out of one 32x16 image.
  void SetUp() override {
    ResourceTest::SetUp();
    bundles = BuildBundles(
        {
            {"UI/Login/Background.png", Text(SolidPng(8, 8))},
            {"UI/Common/icons.png", Text(SolidPng(32, 16))},
            {"UI/Common/Icons.atlas",
             R"({"texture":"icons.png","sprites":[{"name":"coin","rect":[0,0,16,16]},{"name":"gem","rect":[16,0,16,16]}]})"},
            {"UI/Common/Font.txt", "glyphs"},
            {"Layout/LoginLayer.json", R"({"name":"LoginLayer"})"},
        },
        R"({"types":{"Layout/*.json":"Layout"},
            "dependencies":{"Layout/LoginLayer.json":["UI/Login/Background.png","UI/Common/Icons.atlas"],
                            "UI/Common/Icons.atlas":["UI/Common/Font.txt"]}})",
        Data());
  }

  // Records every built bundle as downloaded and reads the manifest.
  void InstallAll(bool withManifest = true) {
    // CopyFilesDic(true) must come first, so that the names go into a local dictionary separate
    // from the packaged one. Without the manifest only the record of ab/ab is left out; its file
    // stays on disk, and the missing record alone is enough to keep the loader from finding it.
    // Files that a test damages or adds for the manifest step have to be in place before this
    // call.
    loader->CopyFilesDic(true);
    for (auto& name : bundles)
      if (withManifest || name != LoaderManager::AssetBundlePath) loader->UpdateLocalFilesDic(name, Record(name));
    loader->UpdateAssetBundleManifest(std::make_shared<FileInfoDictionary>());
  }

  // Requests a bundle across frames; the callback's records, in arrival order.
  void RequestAcrossFrames(const std::string& name, std::vector<ResourceInfoPtr>& arrived) {
    // The callback keeps a reference to the caller's vector, so the vector has to live until the
    // answer has arrived. The tests run frames until then before they leave its scope.
    loader->SynLoadBundles(name, [&arrived](const ResourceInfoPtr& r) { arrived.push_back(r); });
  }

  std::vector<std::string> bundles;
};

TEST_F(LoaderBundlesTest, TheToolWritesOneBundlePerAssetAndTheManifest) {
  // Bundle names are the asset paths in lower case, without extension and with dashes for the
  // inner slashes: UI/Common/Font.txt becomes ab/ui-common-font. Five sources give four bundles,
  // as icons.png and Icons.atlas are both covered by ab/ui-common-icons; the manifest bundle comes
  // last.
  EXPECT_EQ(bundles, (std::vector<std::string>{"ab/layout-loginlayer", "ab/ui-common-font", "ab/ui-common-icons",
                                               "ab/ui-login-background", "ab/ab"}));
  InstallAll();
  ASSERT_TRUE(loader->Manifest());
  // Manifest names carry no ab/ prefix. The font is in the list although the layout does not name
  // it, and it stands before the icons that need it.
  EXPECT_EQ(loader->Manifest()->GetAllDependencies("layout-loginlayer"),
            (std::vector<std::string>{"ui-login-background", "ui-common-font", "ui-common-icons"}));
}

TEST_F(LoaderBundlesTest, ASynchronousLoadBringsItsDependenciesOnce) {
  InstallAll();
  // The counter keeps running across loads, so only differences mean anything. Taking it after
  // InstallAll leaves out the opening of the manifest bundle.
  uint64_t opened = AssetBundle::FilesOpened();
  auto icons = loader->OnLoadResourceInfo("ab/ui-common-icons");
  EXPECT_EQ(AssetBundle::FilesOpened() - opened, 2u);  // icons and the font
  ASSERT_TRUE(icons->HasBundle());
  EXPECT_EQ(icons->Path, "ab/ui-common-icons");
  EXPECT_TRUE(loader->LoadAssetBundlesList().at("ab/ui-common-font")->HasBundle());

  // The font is loaded already: only the layout and the background are read now.
  auto layout = loader->OnLoadResourceInfo("ab/layout-loginlayer");
  EXPECT_EQ(AssetBundle::FilesOpened() - opened, 4u);
  EXPECT_TRUE(loader->LoadAssetBundlesList().at("ab/ui-login-background")->HasBundle());
  // The second request returns the very same record, and the unchanged count below shows that no
  // file was read for it.
  EXPECT_EQ(loader->OnLoadResourceInfo("ab/layout-loginlayer"), layout);
  EXPECT_EQ(AssetBundle::FilesOpened() - opened, 4u);
}

TEST_F(LoaderBundlesTest, WithoutTheManifestBundlesLoadAloneAndEachLoadSaysSo) {
  InstallAll(/*withManifest=*/false);
  EXPECT_FALSE(loader->Manifest());
  EXPECT_TRUE(loader->OnLoadResourceInfo("ab/layout-loginlayer")->HasBundle());
  EXPECT_TRUE(loader->OnLoadResourceInfo("ab/ui-common-icons")->HasBundle());
  // Just the two requested bundles are listed. Neither their dependencies nor ab/ab got a record,
  // unlike in a load with the manifest.
  EXPECT_EQ(loader->LoadAssetBundlesList().size(), 2u);
  EXPECT_EQ(CountLines(LogLevel::Error, "AssetBundle Manifest not loaded"), 2);
}

TEST_F(LoaderBundlesTest, AManifestBundleThatIsDamagedOrHoldsNoManifest) {
  // Has to be damaged before InstallAll, which is what reads the manifest bundle.
  root.Write("data/ab/ab", "garbage");
  InstallAll();
  EXPECT_FALSE(loader->Manifest());
  EXPECT_EQ(CountLines(LogLevel::Error, "ab assetbundle not find"), 1);
  EXPECT_EQ(CountLines(LogLevel::Error, "Unable to load asset bundle"), 1);

  // A readable ab/ab without the manifest object: no manifest, loads go on without dependencies.
  engine::WriteBundle((Data() / "ab/ab").string(), "ab", {{"Other", AssetType::TextAsset, {'x'}, {}}});
  // The failed record of ab/ab would otherwise stay in the list and be returned again instead of
  // the new file being read.
  loader->ClearBundles();
  loader->UpdateAssetBundleManifest(nullptr);
  EXPECT_FALSE(loader->Manifest());
  EXPECT_TRUE(loader->OnLoadResourceInfo("ab/ui-common-icons")->HasBundle());
  EXPECT_EQ(CountLines(LogLevel::Error, "AssetBundle Manifest not loaded"), 1);
}

TEST_F(LoaderBundlesTest, ABundleTheManifestDoesNotNameLoadsWithoutDependencies) {
  // Written after the build, so the manifest knows nothing of it. Adding its name to bundles makes
  // InstallAll record it as a local file.
  engine::WriteBundle((Data() / "ab/extra").string(), "extra", {{"Extra.txt", AssetType::TextAsset, {'e'}, {}}});
  bundles.push_back("ab/extra");
  InstallAll();
  auto extra = loader->OnLoadResourceInfo("ab/extra");
  EXPECT_TRUE(extra->HasBundle());
  EXPECT_EQ(loader->LoadAssetBundlesList().size(), 2u);  // ab/ab and ab/extra
  EXPECT_EQ(CountLines(LogLevel::Error, ""), 0);
}

TEST_F(LoaderBundlesTest, ACorruptBundleFileGivesARecordWithoutBundleThatIsNotRetried) {
  InstallAll();
  // The content begins with the signature of a zip entry, so a look at the first four bytes would
  // not reveal the damage; the failure comes from what follows them.
  root.Write("data/ab/ui-common-font", "PK\x03\x04 but nothing after");
  uint64_t opened = AssetBundle::FilesOpened();
  auto font = loader->OnLoadResourceInfo("ab/ui-common-font");
  EXPECT_FALSE(font->LoadAssetBundle);
  // A failed synchronous load leaves Path empty but keeps the record in the list. The next
  // synchronous request gets that same record, which is why one opening and one error line are all
  // that is counted.
  EXPECT_TRUE(font->Path.empty());
  EXPECT_EQ(loader->OnLoadResourceInfo("ab/ui-common-font"), font);
  EXPECT_EQ(AssetBundle::FilesOpened() - opened, 1u);
  EXPECT_EQ(CountLines(LogLevel::Error, "ui-common-font"), 1);
  // Its dependant still loads.
  EXPECT_TRUE(loader->OnLoadResourceInfo("ab/ui-common-icons")->HasBundle());
}

TEST_F(LoaderBundlesTest, ABundleWithoutAssetsLogsWhenItsAssetIsTaken) {
  engine::WriteBundle((Data() / "ab/empty").string(), "empty", {});
  bundles.push_back("ab/empty");
  InstallAll();
  auto empty = loader->OnLoadResourceInfo("ab/empty");
  // A bundle without assets still counts as loaded. Asking for its main asset gives null and
  // writes an Info line, while LoadAll returns an empty list, and the two calls together leave one
  // line.
  ASSERT_TRUE(empty->HasBundle());
  EXPECT_FALSE(empty->ResourceInfoObject());
  EXPECT_TRUE(empty->LoadAll().empty());
  EXPECT_EQ(CountLines(LogLevel::Info, "Exception ab/empty;the bundle empty holds no assets"), 1);
}

TEST_F(LoaderBundlesTest, TwoRequestsInOneFrameLoadTheFileOnceAndShareTheRecord) {
  InstallAll();
  uint64_t opened = AssetBundle::FilesOpened();
  std::vector<ResourceInfoPtr> first, second;
  RequestAcrossFrames("ab/ui-login-background", first);
  RequestAcrossFrames("ab/ui-login-background", second);
  // The record is in the list before its bundle is loaded. The second request finds it there and
  // waits for it instead of opening the file again.
  auto& record = loader->LoadAssetBundlesList().at("ab/ui-login-background");
  EXPECT_TRUE(record->Path.empty());  // listed at once, still loading
  EXPECT_TRUE(first.empty());
  // Waiting for the second answer is enough, because the first request is answered before it.
  ASSERT_TRUE(RunUntil([&] { return !second.empty(); }));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], second[0]);
  EXPECT_EQ(first[0]->Path, "ab/ui-login-background");
  EXPECT_TRUE(first[0]->HasBundle());
  EXPECT_EQ(AssetBundle::FilesOpened() - opened, 1u);
}

TEST_F(LoaderBundlesTest, TheFirstAcrossFramesRequestAnswersBeforeTheSecond) {
  InstallAll();
  std::vector<std::string> order;
  loader->SynLoadBundles("ab/ui-common-icons", [&](const ResourceInfoPtr&) { order.push_back("first"); });
  loader->SynLoadBundles("ab/ui-common-icons", [&](const ResourceInfoPtr&) { order.push_back("second"); });
  ASSERT_TRUE(RunUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
  // The dependency came with it, synchronously, before the record was handed out.
  EXPECT_TRUE(loader->LoadAssetBundlesList().at("ab/ui-common-font")->HasBundle());
}

// Released records and failed synchronous loads leave an empty record behind; an across-frames
// request loads the bundle again into that record instead of waiting for ever.
TEST_F(LoaderBundlesTest, AcrossFramesRequestsReloadEmptyRecords) {
  InstallAll();
  auto released = loader->OnLoadResourceInfo("ab/ui-login-background");
  // Release empties the record but leaves it in the list, so the request below finds a record
  // without a bundle and with an empty Path.
  released->Release();
  std::vector<ResourceInfoPtr> arrived;
  RequestAcrossFrames("ab/ui-login-background", arrived);
  // The limit makes a request that would wait for ever fail the test soon.
  ASSERT_TRUE(RunUntil([&] { return !arrived.empty(); }, 10));
  // The same object is filled again, so code that still holds the released record sees the bundle
  // return.
  EXPECT_EQ(arrived[0], released);
  EXPECT_TRUE(arrived[0]->HasBundle());
  EXPECT_EQ(arrived[0]->Path, "ab/ui-login-background");

  // Moving the file away makes the synchronous load fail, and moving it back lets the next request
  // succeed. The record left by the failure has an empty Path, just like a released one, and is
  // reloaded in the same way.
  std::filesystem::rename(Data() / "ab/ui-common-font", root.Path() / "font-aside");
  auto failed = loader->OnLoadResourceInfo("ab/ui-common-font");
  EXPECT_FALSE(failed->HasBundle());
  std::filesystem::rename(root.Path() / "font-aside", Data() / "ab/ui-common-font");
  arrived.clear();
  RequestAcrossFrames("ab/ui-common-font", arrived);
  ASSERT_TRUE(RunUntil([&] { return !arrived.empty(); }, 10));
  EXPECT_EQ(arrived[0], failed);
  EXPECT_TRUE(arrived[0]->HasBundle());

  // A failed across-frames load sets the path and is remembered, not retried.
  arrived.clear();
  RequestAcrossFrames("ab/not-there", arrived);
  ASSERT_TRUE(RunUntil([&] { return !arrived.empty(); }, 10));
  EXPECT_FALSE(arrived[0]->LoadAssetBundle);
  // This is the difference from a failed synchronous load: there Path stays empty and an
  // across-frames request tries again, here the name is set and marks the attempt as finished.
  EXPECT_EQ(arrived[0]->Path, "ab/not-there");
}

TEST_F(LoaderBundlesTest, UnloadBundleMakesTheNextRequestLoadAFreshRecord) {
  InstallAll();
  auto first = loader->OnLoadResourceInfo("ab/ui-common-font");
  auto text = first->GetResourceInfoObject<engine::TextAsset>();
  uint64_t opened = AssetBundle::FilesOpened();
  loader->UnloadBundle("ab/ui-common-font");
  // Unloading destroys assets that callers still hold; their pointers stay valid, but the asset
  // reports itself as destroyed.
  EXPECT_TRUE(text->Destroyed());
  EXPECT_FALSE(loader->LoadAssetBundlesList().count("ab/ui-common-font"));
  auto second = loader->OnLoadResourceInfo("ab/ui-common-font");
  // The test still holds the first record, so its address cannot have been reused and the
  // comparison really shows a new object.
  EXPECT_NE(second, first);
  EXPECT_EQ(AssetBundle::FilesOpened() - opened, 1u);
  EXPECT_EQ(second->GetResourceInfoObject<engine::TextAsset>()->Text(), "glyphs");

  loader->ClearBundles();
  EXPECT_TRUE(loader->LoadAssetBundlesList().empty());
  // ClearBundles does more than empty the list: records still held elsewhere lose their bundle and
  // Path as well.
  EXPECT_FALSE(second->HasBundle());
  EXPECT_TRUE(second->Path.empty());

  // The manifest went with its bundle: loads say so until it is read again.
  EXPECT_TRUE(loader->OnLoadResourceInfo("ab/ui-common-icons")->HasBundle());
  EXPECT_EQ(CountLines(LogLevel::Error, "AssetBundle Manifest not loaded"), 1);
  // Without the manifest the loader does not know that the icons need the font, so it is not
  // brought along.
  EXPECT_FALSE(loader->LoadAssetBundlesList().count("ab/ui-common-font"));
  // A null server list is accepted here; the manifest is read from the local ab/ab again.
  loader->UpdateAssetBundleManifest(nullptr);
  EXPECT_TRUE(loader->OnLoadResourceInfo("ab/layout-loginlayer")->HasBundle());
  EXPECT_TRUE(loader->LoadAssetBundlesList().count("ab/ui-login-background"));
}

TEST_F(LoaderBundlesTest, TheMainAssetIsTakenOnceAndKeptWhateverTypeIsAskedLater) {
  InstallAll();
  auto record = loader->OnLoadResourceInfo("ab/ui-common-icons");
  auto atlas = record->GetResourceInfoObject(AssetType::SpriteAtlas);
  ASSERT_TRUE(atlas);
  EXPECT_EQ(atlas->Type(), AssetType::SpriteAtlas);
  // The first request fixes the record's asset. Asking for a sprite afterwards still gives the
  // atlas, not one of its sprites.
  EXPECT_EQ(record->GetResourceInfoObject(AssetType::Sprite), atlas);
  EXPECT_EQ(record->ResourceInfoObject(), atlas);

  // Asking a fresh record for a sub-asset type keeps the first sub-asset of that type.
  auto background = loader->OnLoadResourceInfo("ab/ui-login-background");
  auto sprite = background->GetResourceInfoObject<engine::Sprite>();
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->Name(), "Background");
}

TEST_F(LoaderBundlesTest, WithIsUnloadTheBundleGoesOnceTheAssetIsTaken) {
  InstallAll();
  // Placed in the package's Resources folder under the bundle's name. LoadAll finds it there once
  // the record has no bundle left.
  root.Write("app/Resources/ab/ui-common-icons/fallback.txt", "from the package");
  auto record = loader->OnLoadResourceInfo("ab/ui-common-icons");
  // Has to be set before the asset is taken, because taking it is the moment the bundle is let go.
  record->isUnload = true;
  auto atlas = record->GetResourceInfoObject<engine::SpriteAtlas>();
  ASSERT_TRUE(atlas);
  EXPECT_FALSE(record->HasBundle());
  EXPECT_EQ(atlas->SpriteCount(), 2u);  // the atlas stays without its bundle
  auto all = record->LoadAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(engine::AssetAs<engine::TextAsset>(all[0])->Text(), "from the package");
  // Released afterwards: the atlas was not the bundle's any more, so it survives.
  record->Release();
  EXPECT_FALSE(atlas->Destroyed());
}

TEST_F(LoaderBundlesTest, ReleaseEmptiesTheRecordAndDestroysWhatItGaveOut) {
  InstallAll();
  auto record = loader->OnLoadResourceInfo("ab/layout-loginlayer");
  record->ReferenceCount = 7;
  auto layout = record->ResourceInfoObject();
  ASSERT_TRUE(layout);
  // Fills the record's object array as well, so that Release has both the single object and the
  // array to clear.
  EXPECT_EQ(record->LoadAll().size(), 1u);
  record->Release();
  EXPECT_EQ(record->ReferenceCount, 0);
  EXPECT_TRUE(record->Path.empty());
  EXPECT_FALSE(record->LoadAssetBundle);
  EXPECT_FALSE(record->mObject);
  EXPECT_FALSE(record->mObjectArray);
  EXPECT_TRUE(layout->Destroyed());
  // The emptied record remains listed under its name, and later requests will meet it.
  EXPECT_EQ(loader->LoadAssetBundlesList().at("ab/layout-loginlayer"), record);
  // A negative count is reset too; Release sets it to zero instead of counting down.
  record->ReferenceCount = -3;
  record->Release();
  EXPECT_EQ(record->ReferenceCount, 0);
}

TEST_F(LoaderBundlesTest, ACycleInTheManifestLoadsEachBundleOnce) {
  // Builds into the same data folder, so ab/ab now describes just these two bundles. Replacing the
  // name list keeps InstallAll from recording the earlier ones.
  bundles = BuildBundles({{"A.txt", "a"}, {"B.txt", "b"}},
                         R"({"dependencies":{"A.txt":["B.txt"],"B.txt":["A.txt"]}})", Data());
  InstallAll();
  uint64_t opened = AssetBundle::FilesOpened();
  auto a = loader->OnLoadResourceInfo("ab/a");
  EXPECT_TRUE(a->HasBundle());
  EXPECT_TRUE(loader->LoadAssetBundlesList().at("ab/b")->HasBundle());
  // Loading a brings in b, and b names a, which is already in hand. Two files are opened, and the
  // cycle ends there.
  EXPECT_EQ(AssetBundle::FilesOpened() - opened, 2u);
}

TEST_F(LoaderBundlesTest, DataFileRecordsCarryTheirBytesFromTheRightFolder) {
  loader->CopyFilesDic(true);
  root.Write("data/Config/monsters.bytes", "downloaded bytes");
  root.Write("app/StreamingAssets/Config/items.bytes", "packaged bytes");
  loader->UpdateLocalFilesDic("Config/monsters", Record("Config/monsters", ".bytes"));
  // UpdateLocalFilesDic would turn the source into Downloaded and send the lookup to the data
  // folder. OnChangeLoadFiles keeps StreamingAssets, so the bytes come from the package.
  loader->OnChangeLoadFiles({{"Config/items", Record("Config/items", ".bytes", FileSourceType::StreamingAssets)}});
  // Recorded without a file on disk: the load gives a listed record with no bytes and an empty
  // Path.
  loader->UpdateLocalFilesDic("Config/gone", Record("Config/gone", ".bytes"));

  auto monsters = loader->LoadBytesFileInfo("Config/monsters");
  EXPECT_EQ(Text(std::any_cast<std::vector<uint8_t>>(monsters->mUserData)), "downloaded bytes");
  EXPECT_EQ(monsters->Path, "Config/monsters");
  EXPECT_EQ(loader->LoadBytesFileInfo("Config/monsters"), monsters);
  auto items = loader->LoadBytesFileInfo("Config/items");
  EXPECT_EQ(Text(std::any_cast<std::vector<uint8_t>>(items->mUserData)), "packaged bytes");
  auto gone = loader->LoadBytesFileInfo("Config/gone");
  EXPECT_FALSE(gone->mUserData.has_value());
  EXPECT_TRUE(gone->Path.empty());
  EXPECT_TRUE(loader->LoadAssetBundlesList().count("Config/gone"));
}

// Names from file lists and scripts never reach outside the data folder or the package.
TEST_F(LoaderBundlesTest, NamesThatClimbOutAreRefusedAsMissingFiles) {
  loader->CopyFilesDic(true);
  // From the data folder, ../secret plus the extension .bytes leads exactly to this file. It
  // exists, so only a refusal explains why no bytes arrive.
  root.Write("secret.bytes", "outside");
  root.Write("data/ab/secret", "outside");
  for (std::string name : {"../secret", "/etc/passwd", "Config\\..\\..\\secret"}) {
    SCOPED_TRACE(name);
    // Recording the name does not refuse it; the check happens when the file is loaded.
    loader->UpdateLocalFilesDic(name, Record(name, ".bytes"));
    EXPECT_FALSE(loader->LoadBytesFileInfo(name)->mUserData.has_value());
  }
  for (std::string name : {"ab/../secret", "/abs", "ab\\secret"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(loader->OnLoadResourceInfo(name)->LoadAssetBundle);
    std::vector<ResourceInfoPtr> arrived;
    RequestAcrossFrames(name, arrived);
    // A refused name still gets its callback, so the caller is not left waiting.
    ASSERT_TRUE(RunUntil([&] { return !arrived.empty(); }, 5));
    EXPECT_FALSE(arrived[0]->LoadAssetBundle);
  }
  // The three data file names are refused once each. The three bundle names are refused twice
  // each, first synchronously and then across frames, since the empty record is tried again: 3 + 3
  // * 2 = 9.
  EXPECT_EQ(CountLines(LogLevel::Error, "Resource name refused"), 9);
}

}  // namespace
}  // namespace sprout::testing
