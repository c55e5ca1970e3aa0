#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/Node.h"
#include "engine/TempFolder.h"
#include "hotupdate/LoadFileInfo.h"
#include "resources/LoaderManager.h"

namespace sprout::testing {

// An app package, a data folder and a running LoaderManager, with the engine log captured.
// Fixture bundles are built by our own bundle tool from small source trees.
class ResourceTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the source files (path -> content) and an optional bundles.json, builds them into
  // `out` and returns the bundle names written.
  std::vector<std::string> BuildBundles(const std::map<std::string, std::string>& sources,
                                        const std::string& description, const std::filesystem::path& out);
  // A file-list record for a name, its fullName carrying `extension`.
  static LoadFileInfo Record(const std::string& name, const std::string& extension = "",
                             FileSourceType source = FileSourceType::Downloaded);
  static void WriteFileList(const std::filesystem::path& file, const FileInfoDictionary& records);

  void RunFrames(int count) { engine::Loop::Instance().RunFrames(count); }
  // Frames until the condition holds (at most `limit`, a millisecond apart); false when it never did.
  bool RunUntil(const std::function<bool()>& done, int limit = 5000);
  // Engine log lines of a level that contain a text.
  int CountLines(engine::LogLevel level, const std::string& text) const;

  std::filesystem::path Package() const { return root.Path() / "app" / "StreamingAssets"; }
  std::filesystem::path Builtin() const { return root.Path() / "app" / "Resources"; }
  std::filesystem::path Data() const { return root.Path() / "data"; }

  engine::testing::TempFolder root;
  engine::Node* node = nullptr;
  LoaderManager* loader = nullptr;
  std::vector<std::pair<engine::LogLevel, std::string>> lines;

 private:
  int listener_ = 0;
  int sources_ = 0;
};

}  // namespace sprout::testing
