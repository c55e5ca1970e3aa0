// What the loading screen hands the loader when loading is complete.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/AppPaths.h"
#include "engine/EngineFixture.h"
#include "engine/Node.h"
#include "engine/TempFolder.h"
#include "hotupdate/JsonResTool.h"
#include "hotupdate/ResUpdate.h"
#include "resources/LoaderManager.h"
#include "startup/GameLoadLayer.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;

// Builds an encoded server list with a single record, in the form that OnLoadDownloadFile reads.
// The bytes are copied by range, so a zero byte inside doesn't cut the string short.
std::string ServerList(const std::string& name) {
  LoadFileInfo record{name, name + ".bundle", std::string(32, 'A'), FileSourceType::Server, 1, 0, 0};
  JsonResTool::Json doc = {{"length", 1}, {"node", JsonResTool::Json::array({JsonResTool::RecordObject(record)})}};
  const auto bytes = JsonResTool::EncodeDocument(doc);
  return {bytes.begin(), bytes.end()};
}

class LoadedHandOverTest : public engine::testing::EngineTest {
 protected:
  // The paths point into the scratch folder before the loader and the screen are created. The
  // server list belongs to a singleton that outlives each test, so it is emptied here and again in
  // TearDown; otherwise records from one test would be found by the next.
  void SetUp() override {
    EngineTest::SetUp();
    engine::AppPaths::Set(app.Path().string(), (app.Path() / "data").string(), (app.Path() / "settings.json").string());
    loader = engine::Node::Create("Main")->AddComponent<LoaderManager>();
    // Inactive, so the sequence does not start.
    auto* holder = engine::Node::Create("Screen");
    holder->SetActive(false);
    screen = holder->AddComponent<GameLoadLayer>();
    ResUpdate::Single().m_ServerFilesDic.clear();
  }
  void TearDown() override {
    ResUpdate::Single().m_ServerFilesDic.clear();
    EngineTest::TearDown();
  }

  engine::testing::TempFolder app;
  LoaderManager* loader = nullptr;
  GameLoadLayer* screen = nullptr;
};

// OnLoaded runs once, before the second list arrives. The loader can find ab/late only if it reads
// the live server list; a copy taken at the hand-over would still hold just ab/early.
TEST_F(LoadedHandOverTest, RecordsAddedToTheServerListLaterReachTheLoader) {
  ResUpdate::Single().OnLoadDownloadFile(ServerList("ab/early"));
  screen->OnLoaded();
  ASSERT_TRUE(loader->ServerFilesDic()->count("ab/early"));

  // A script fetches another server list after the hand-over.
  ResUpdate::Single().OnLoadDownloadFile(ServerList("ab/late"));
  EXPECT_TRUE(loader->ServerFilesDic()->count("ab/late"));
}

}  // namespace
}  // namespace sprout
