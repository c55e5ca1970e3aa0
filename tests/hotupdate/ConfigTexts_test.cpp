/*
 * Checks how configuration texts are found and how the table of startup texts is built from them.
 * A text is looked up in the data folder first and in the application's resources second. The
 * startup table is parsed from such a text on first use and then shared, so changed files show
 * only after Clear.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/HotFixLanguage.h"
#include "engine/AppPaths.h"
#include "hotupdate/JsonResTool.h"

namespace sprout {
namespace {

using testing::TempFolder;
using testing::WriteText;

class ConfigTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The paths are global, so each test points them into its own folder and TearDown empties them
    // again.
    engine::AppPaths::Set(dir / "app", dir / "data", dir / "settings");
    // A table loaded by an earlier test would otherwise answer in place of this test's files.
    HotFixLanguage::Instance()->Clear();
  }
  void TearDown() override {
    HotFixLanguage::Instance()->Clear();
    engine::AppPaths::Set("", "", "");
  }
  void Builtin(const std::string& text) { WriteText(dir / "app/Resources/Config/game_text.txt", text); }
  void Downloaded(const std::string& text) { WriteText(dir / "data/Config/game_text.txt", text); }

  TempFolder dir;
};

TEST_F(ConfigTextsTest, DownloadedCopyWinsOverTheBuiltInText) {
  EXPECT_EQ(JsonResTool::LoadConfigFile("Config/game_text", ".txt"), "");
  Builtin("built in");
  EXPECT_EQ(JsonResTool::LoadConfigFile("Config/game_text", ".txt"), "built in");
  // The byte order mark must not reach the caller. The literal is split because the 'd' of the
  // text is a hex digit and would be read as part of the last escape.
  Downloaded("\xEF\xBB\xBF" "downloaded");
  EXPECT_EQ(JsonResTool::LoadConfigFile("Config/game_text", ".txt"), "downloaded");

  JsonResTool::SaveConfigFile("Config/saved.txt", "[1]");
  EXPECT_EQ(testing::ReadText(dir / "app/Resources/Config/saved.txt"), "[1]");
  // Asking for ".json" still finds the saved ".txt", so the extension does not decide the lookup
  // in the resources.
  EXPECT_EQ(JsonResTool::LoadConfigFile("Config/saved", ".json"), "[1]");
}

TEST_F(ConfigTextsTest, StartupTextsFirstKeyWinsMissingKeysAreEmpty) {
  EXPECT_EQ(HotFixLanguage::Instance()->LanguageText("HotFix_Text_1"), "");  // no file at all
  // The failed load left an empty table in place, which has to be dropped before the file written
  // next can be read.
  HotFixLanguage::Instance()->Clear();
  Builtin(R"([{"strName":"HotFix_Text_1","strText":"Reading the file list"},
              {"strName":"HotFix_Text_1","strText":"second"},
              {"strName":"HotFix_Text_2","strText":"Unpacking {0}%"}])");
  auto table = HotFixLanguage::Instance();
  EXPECT_EQ(table->LanguageText("HotFix_Text_1"), "Reading the file list");
  // The placeholder comes back unfilled, as the table does no formatting.
  EXPECT_EQ(table->LanguageText("HotFix_Text_2"), "Unpacking {0}%");
  EXPECT_EQ(table->LanguageText("HotFix_Text_99"), "");
}

TEST_F(ConfigTextsTest, DownloadedTableReplacesTheBuiltInOneAndClearReloads) {
  Builtin(R"([{"strName":"HotFix_Text_1","strText":"built in"},{"strName":"HotFix_Text_4","strText":"Notice"}])");
  auto before = HotFixLanguage::Instance();
  EXPECT_EQ(before->LanguageText("HotFix_Text_4"), "Notice");
  Downloaded(R"([{"strName":"HotFix_Text_1","strText":"downloaded"}])");
  EXPECT_EQ(HotFixLanguage::Instance()->LanguageText("HotFix_Text_1"), "built in");  // loaded once
  before->Clear();
  // The old table can still be read after Clear, but it is empty. The next Instance call builds a
  // new object.
  EXPECT_TRUE(before->LanguageDict.empty());
  auto after = HotFixLanguage::Instance();
  EXPECT_NE(after, before);
  EXPECT_EQ(after->LanguageText("HotFix_Text_1"), "downloaded");
  EXPECT_EQ(after->LanguageText("HotFix_Text_4"), "");  // no merging with the built-in table
}

TEST_F(ConfigTextsTest, MalformedTablesLoadWhatIsUsable) {
  // Text that cannot be parsed gives an empty table instead of an error to the caller.
  Downloaded("{not json");
  EXPECT_EQ(HotFixLanguage::Instance()->LanguageText("HotFix_Text_1"), "");
  HotFixLanguage::Instance()->Clear();
  Downloaded(R"([{"strName":"HotFix_Text_1"},7,{"strName":2,"strText":"x"},{"strName":"HotFix_Text_3","strText":"ok"}])");
  // Of four elements one is kept. The others lack the text, are no object, or have a number for a
  // name, and each is skipped without losing the rest.
  EXPECT_EQ(HotFixLanguage::Instance()->LanguageDict.size(), 1u);
  EXPECT_EQ(HotFixLanguage::Instance()->LanguageText("HotFix_Text_3"), "ok");
}

}  // namespace
}  // namespace sprout
