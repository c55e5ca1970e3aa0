/*
 * Each test gets a folder tree under a temporary root, with the engine paths and static resource
 * settings pointed at it and a LoaderManager on a fresh node. The app paths and caches outlive the
 * test object, so SetUp sets or empties them and TearDown clears them again. Tests then fill the
 * folders through the helpers, run frames until a load has finished and search the log lines
 * captured meanwhile.
 */
#include "resources/ResourceFixture.h"

#include <chrono>
#include <thread>

#include "core/ResourcesUtil.h"
#include "engine/AppPaths.h"
#include "engine/assets/BuiltinAssets.h"
#include "hotupdate/JsonResTool.h"
#include "resources/BundleBuilder.h"

namespace sprout::testing {

void ResourceTest::SetUp() {
  EngineTest::SetUp();
  std::filesystem::create_directories(Package());
  std::filesystem::create_directories(Builtin());
  std::filesystem::create_directories(Data());
  engine::AppPaths::Set((root.Path() / "app").string(), Data().string(), (root.Path() / "settings.json").string());
  ResourcesUtil::STREAMING_ASSETS_URL = Package().string() + "/";
  ResourcesUtil::LOCAL_RES_PATH = Data().string() + "/";
  ResourcesUtil::SERVER_RES_URL = "";
  JsonResTool::cacheData.clear();
  engine::BuiltinAssets::Clear();
  // The callback captures this, so TearDown has to remove it before the object goes.
  listener_ = engine::Log::Instance().AddListener(
      [this](const std::string& m, const std::string&, engine::LogLevel level) { lines.emplace_back(level, m); });
  node = engine::Node::Create("Root");
  loader = node->AddComponent<LoaderManager>();
}

void ResourceTest::TearDown() {
  engine::Log::Instance().RemoveListener(listener_);
  EngineTest::TearDown();
  engine::BuiltinAssets::Clear();
  JsonResTool::cacheData.clear();
  engine::AppPaths::Set("", "", "");
}

std::vector<std::string> ResourceTest::BuildBundles(const std::map<std::string, std::string>& sources,
                                                    const std::string& description, const std::filesystem::path& out) {
  // A new folder per call, source-0 then source-1, keeps files of an earlier call out of the next
  // build.
  std::string folder = "source-" + std::to_string(sources_++);
  for (auto& [path, content] : sources) root.Write(folder + "/" + path, content);
  if (!description.empty()) root.Write(folder + "/" + BundleBuilder::kDescriptionFile, description);
  return BundleBuilder::Build(root.Path() / folder, out);
}

LoadFileInfo ResourceTest::Record(const std::string& name, const std::string& extension, FileSourceType source) {
  LoadFileInfo record;
  record.name = name;
  // "Config/monsters" with ".bytes" keeps its name and gets the fullName "monsters.bytes", without
  // the folder.
  record.fullName = std::filesystem::path(name).filename().string() + extension;
  record.md5 = "0123456789ABCDEF0123456789ABCDEF";
  record.source = source;
  record.size = 1;
  return record;
}

void ResourceTest::WriteFileList(const std::filesystem::path& file, const FileInfoDictionary& records) {
  std::filesystem::create_directories(file.parent_path());
  JsonResTool::BuildPathFile(file.string(), records);
}

// The condition is tested before each frame and once more after the last, so a limit of 5 means up
// to 5 frames and 6 tests.
bool ResourceTest::RunUntil(const std::function<bool()>& done, int limit) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    RunFrames(1);
    // Loopback servers answer in real time, not in frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

int ResourceTest::CountLines(engine::LogLevel level, const std::string& text) const {
  int count = 0;
  for (auto& [l, message] : lines)
    if (l == level && message.find(text) != std::string::npos) ++count;
  return count;
}

}  // namespace sprout::testing
