// Synchronous load of the last of 1 000 bundles, each depending on the previous 10, with the
// dependencies resolved through the manifest. Prints the total load time and the number of
// bundle files opened, which must be 1 000: each file is read once while its record lives.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/ResourcesUtil.h"
#include "engine/AppPaths.h"
#include "engine/Log.h"
#include "engine/Loop.h"
#include "engine/Node.h"
#include "resources/BundleBuilder.h"
#include "resources/LoaderManager.h"
#include "resources/ResourceManager.h"

using namespace sprout;
namespace fs = std::filesystem;

namespace {

// Builds a chain of small text bundles in a temporary folder, registers each as a downloaded file
// and then times loading the last one, which pulls in the others through the manifest. Each
// repetition first empties the loader and reads the manifest again, so the timed call starts
// without loaded chain bundles. The exit code reflects the file-open count and the loaded state,
// not the speed.
constexpr int kBundles = 1000;
constexpr int kDirect = 10;
constexpr int kRepetitions = 20;

std::string AssetName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "Chain/b%04d.txt", i);
  return name;
}

}  // namespace

int main() {
  engine::Log::Instance().SetStderr(false);
  std::string pattern = (fs::temp_directory_path() / "sprout-chain-bench-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's, so it needs the string's mutable buffer.
  fs::path root = mkdtemp(pattern.data());
  fs::path source = root / "source", data = root / "data";

  nlohmann::json dependencies = nlohmann::json::object();
  for (int i = 0; i < kBundles; ++i) {
    fs::create_directories((source / AssetName(i)).parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before Build
    // reads the folder.
    std::ofstream(source / AssetName(i)) << "bundle " << i;
    // The window is cut at the start: bundle 0 gets no entry, bundle 3 depends on 0 to 2, and
    // bundle 999 on 989 to 998. That makes 9,945 dependency links in total.
    for (int d = std::max(0, i - kDirect); d < i; ++d) dependencies[AssetName(i)].push_back(AssetName(d));
  }
  std::ofstream(source / BundleBuilder::kDescriptionFile) << nlohmann::json{{"dependencies", dependencies}}.dump();
  auto bundles = BundleBuilder::Build(source, data);

  engine::AppPaths::Set((root / "app").string(), data.string(), (root / "settings").string());
  ResourcesUtil::LOCAL_RES_PATH = data.string() + "/";
  auto* loader = engine::Node::Create("Loader")->AddComponent<LoaderManager>();
  loader->CopyFilesDic(true);
  for (auto& name : bundles) {
    LoadFileInfo record;
    record.name = name;
    record.fullName = fs::path(name).filename().string();
    record.source = FileSourceType::Downloaded;
    loader->UpdateLocalFilesDic(name, record);
  }
  loader->UpdateAssetBundleManifest(std::make_shared<FileInfoDictionary>());
  if (!loader->Manifest()) {
    std::fprintf(stderr, "manifest not loaded\n");
    return 1;
  }

  std::string last = ResourceManager::LocalToAbPath(AssetName(kBundles - 1));
  std::vector<double> seconds;
  uint64_t opens = 0;
  bool allLoaded = true;
  for (int r = 0; r < kRepetitions; ++r) {
    // Clearing takes the manifest bundle along; it is read again outside the timing.
    loader->ClearBundles();
    loader->UpdateAssetBundleManifest(std::make_shared<FileInfoDictionary>());
    // The open counter keeps running across repetitions, so the difference around the load gives
    // this load's share.
    uint64_t before = engine::AssetBundle::FilesOpened();
    auto t0 = std::chrono::steady_clock::now();
    auto record = loader->OnLoadResourceInfo(last);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    opens = engine::AssetBundle::FilesOpened() - before;
    // The loaded list also holds the manifest bundle, hence 1,001 entries.
    size_t withManifest = size_t(kBundles) + 1;
    allLoaded = allLoaded && record->HasBundle() && loader->LoadAssetBundlesList().size() == withManifest;
  }
  std::sort(seconds.begin(), seconds.end());
  // With 20 sorted times, index 10 is the upper of the two middle values.
  std::printf("chain of %d bundles, %d direct dependencies each: median %.2f ms, best %.2f ms per full load\n", kBundles,
              kDirect, seconds[seconds.size() / 2] * 1e3, seconds.front() * 1e3);
  std::printf("bundle files opened per load: %llu (expected %d)%s\n", static_cast<unsigned long long>(opens), kBundles,
              allLoaded ? "" : "  NOT ALL LOADED");
  engine::Loop::Instance().Reset();
  fs::remove_all(root);
  // The open count comes from the last repetition, while allLoaded turns false for good if one
  // repetition falls short.
  return opens == uint64_t(kBundles) && allLoaded ? 0 : 1;
}
