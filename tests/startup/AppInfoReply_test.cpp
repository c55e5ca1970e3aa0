// The app-information reply: which members set what, and the dialog a reply that cannot be used ends in.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/BuildSettings.h"
#include "core/GameInfo.h"
#include "core/ResourcesUtil.h"
#include "engine/AppPaths.h"
#include "engine/EngineFixture.h"
#include "engine/Node.h"
#include "engine/TempFolder.h"
#include "startup/GameLoadLayer.h"
#include "startup/LoginConfirmLayer.h"
#include "ui/UIManager.h"
#include "ui/UIRoot.h"

namespace sprout {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// A reply in which every member is usable; the tests copy it and spoil or replace single members.
// Types matter here: "report_status" and "apk_status" are numbers written as text, while
// "private_policy_display" is a real number.
ordered_json FullReply() {
  return ordered_json::parse(R"({"report_status": "3", "report_path": "http://r/log", "login_path": "http://l",
    "payorder_path": "http://p", "gift_path": "http://g", "extra": "ad", "notice": "hello",
    "version_android": "1.2.0", "apk_status": "1", "source_path": "http://src/", "check_path": "http://chk/",
    "private_policy_display": 1})");
}

// Gives the reply step what it needs without the startup sequence: a temporary app folder with the
// dialog's layout, a UI root to show it in, and the load screen on an inactive node. Error log
// lines are collected, because the reason for a refusal appears there. The endpoints and the
// content base are static, so values written by one test are still there in the next.
class AppInfoReplyTest : public engine::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fs::create_directories(app.Path() / "Resources/Layout");
    // The dialog that ends a failed reply needs this layout, so it has to be in the app folder
    // before a test provokes one.
    fs::copy_file(fs::path(SPROUT_SOURCE_DIR) / "examples/demo/app/Resources/Layout/LoginConfirmLayer.json",
                  app.Path() / "Resources/Layout/LoginConfirmLayer.json");
    engine::AppPaths::Set(app.Path().string(), (app.Path() / "data").string(), (app.Path() / "settings.json").string());
    BuildUIRoot(nullptr);
    engine::Loop::Instance().RunFrames(1);
    // Inactive, so the sequence does not start: only the reply step runs.
    holder = engine::Node::Create("Screen");
    holder->SetActive(false);
    screen = holder->AddComponent<GameLoadLayer>();
    // A marker no reply contains, so a test can tell "not written" from "written with some
    // address".
    ResourcesUtil::SERVER_RES_URL = "unchanged";
    // The listener captures the fixture. TearDown removes it by the id kept here, or later log
    // lines would be pushed into a destroyed object.
    errors = engine::Log::Instance().AddListener([this](const std::string& m, const std::string&, engine::LogLevel level) {
      if (level == engine::LogLevel::Error) errorLines.push_back(m);
    });
  }
  void TearDown() override {
    engine::Log::Instance().RemoveListener(errors);
    EngineTest::TearDown();
  }

  // The reply step, then a few frames for a dialog to appear; the policy flag if the action ran.
  std::optional<bool> Receive(const std::string& reply) {
    // Stays empty if the action never runs. That keeps a refused reply apart from an accepted one
    // whose policy flag is false.
    std::optional<bool> policy;
    screen->OnReceiveAppInfo(reply, [&](bool isPolicy) { policy = isPolicy; });
    engine::Loop::Instance().RunFrames(3);
    return policy;
  }
  // Returns the first confirm dialog in the tips layer, or nullptr if there is none. A test that
  // provokes several dialogs must clear the list in between, or it would be handed an old one.
  LoginConfirmLayer* Dialog() const {
    for (auto& layer : UIManager::Single->TipsLayer->mLayers)
      if (auto* d = dynamic_cast<LoginConfirmLayer*>(layer.Get())) return d;
    return nullptr;
  }

  engine::testing::TempFolder app;
  engine::Node* holder = nullptr;
  GameLoadLayer* screen = nullptr;
  std::vector<std::string> errorLines;
  int errors = 0;
};

TEST_F(AppInfoReplyTest, AUsableReplySetsEndpointsVersionAndContentBase) {
  auto policy = Receive(FullReply().dump());
  ASSERT_TRUE(policy.has_value());
  EXPECT_TRUE(*policy);
  EXPECT_EQ(screen->serverVersion, "1.2.0");
  // The text "3" of the reply is stored as the number 3.
  EXPECT_EQ(GameInfo::Single().mReportState, 3);
  EXPECT_EQ(GameInfo::Single().notice, "hello");
  EXPECT_EQ(ResourcesUtil::ReportServerUrl, "http://r/log");
  EXPECT_EQ(ResourcesUtil::extra, "ad");
  EXPECT_EQ(ResourcesUtil::SERVER_RES_URL, "http://src/android/1.2.0/");
  EXPECT_EQ(Dialog(), nullptr);
  EXPECT_TRUE(errorLines.empty());
}

TEST_F(AppInfoReplyTest, ApkStatusChoosesTheContentBase) {
  struct Case {
    ordered_json apkStatus;
    bool dropSource;
    const char* base;
  };
  // Status "0" takes the source address and "2" the check address, while "3" leaves the base
  // alone. Text that is no number, such as "x", gives the same result as "0".
  for (const Case& c : {Case{"0", false, "http://src/android/1.2.0/"}, Case{"2", true, "http://chk/android/1.2.0/"},
                        Case{"3", true, "unchanged"}, Case{"x", false, "http://src/android/1.2.0/"}}) {
    // The base is static and would otherwise still hold the previous case's address, which would
    // hide a status that writes nothing.
    ResourcesUtil::SERVER_RES_URL = "unchanged";
    ordered_json reply = FullReply();
    reply["apk_status"] = c.apkStatus;
    // Only the member that is used is read.
    if (c.dropSource) reply.erase("source_path");
    EXPECT_TRUE(Receive(reply.dump()).has_value()) << c.apkStatus;
    EXPECT_EQ(ResourcesUtil::SERVER_RES_URL, c.base) << c.apkStatus;
  }
}

TEST_F(AppInfoReplyTest, AReplyThatCannotBeUsedEndsInTheFailedRequestDialog) {
  // Each of these three replies breaks one member in its own way: text where a number belongs, a
  // missing member, and a number where text belongs.
  ordered_json policyAsText = FullReply();
  policyAsText["private_policy_display"] = "1";
  ordered_json noVersion = FullReply();
  noVersion.erase("version_android");
  ordered_json numericStatus = FullReply();
  numericStatus["report_status"] = 3;
  struct Case {
    std::string reply;
    const char* reason;
  };
  // "[1]" is valid JSON but no object, so it gets the same reason as the HTML page.
  for (const Case& c : {Case{"", "empty"}, Case{"<html>busy</html>", "not a JSON object"}, Case{"[1]", "not a JSON object"},
                        Case{policyAsText.dump(), "\"private_policy_display\" is not a number"},
                        Case{noVersion.dump(), "no \"version_android\""}, Case{numericStatus.dump(), "\"report_status\" is not a string"}}) {
    // Emptied for each case, so that back() below can only be a line this case logged.
    errorLines.clear();
    EXPECT_FALSE(Receive(c.reply).has_value()) << c.reply;
    LoginConfirmLayer* dialog = Dialog();
    ASSERT_NE(dialog, nullptr) << c.reply;
    // The dialog has the one-button form: only an acknowledgement, with no choice on the left.
    EXPECT_TRUE(dialog->KnowBtn()->node().ActiveSelf());
    EXPECT_FALSE(dialog->LeftBtn()->node().ActiveSelf());
    ASSERT_FALSE(errorLines.empty()) << c.reply;
    EXPECT_NE(errorLines.back().find(c.reason), std::string::npos) << errorLines.back();
    dialog->OnEixt();
    // With the list emptied, Dialog() can only find the dialog of the next case.
    UIManager::Single->TipsLayer->mLayers.clear();
    engine::Loop::Instance().RunFrames(1);
  }
  // Members read before the failing one keep what they set.
  EXPECT_EQ(ResourcesUtil::ReportServerUrl, "http://r/log");
}

TEST_F(AppInfoReplyTest, RequiredHttpsRefusesAPlainContentServer) {
  // Turns the setting on for this scope. BuildSettings is shared by the whole process, and the
  // destructor puts the defaults back even when an ASSERT leaves the test early.
  struct RequireHttps {
    RequireHttps() {
      BuildSettings settings;
      settings.require_https = true;
      BuildSettings::Use(settings);
    }
    ~RequireHttps() { BuildSettings::Use(BuildSettings{}); }
  } requireHttps;
  struct Case {
    const char* apkStatus;
    const char* sourcePath;
    const char* checkPath;
    const char* base;  // nullptr: refused
  } cases[] = {
      {"1", "https://src/", "http://chk/", "https://src/android/1.2.0/"},
      {"2", "http://src/", "HTTPS://chk/", "HTTPS://chk/android/1.2.0/"},
      {"1", "http://src/", "https://chk/", nullptr},
      {"2", "https://src/", "http://chk/", nullptr},
      {"0", "ftp://src/", "https://chk/", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.apkStatus) + " " + c.sourcePath + " " + c.checkPath);
    ResourcesUtil::SERVER_RES_URL = "unchanged";
    errorLines.clear();
    ordered_json reply = FullReply();
    reply["apk_status"] = c.apkStatus;
    reply["source_path"] = c.sourcePath;
    reply["check_path"] = c.checkPath;
    // Receive gives a value only if the action ran, so this separates going on from stopping in
    // the dialog.
    const bool acted = Receive(reply.dump()).has_value();
    if (c.base) {
      EXPECT_TRUE(acted);
      EXPECT_EQ(ResourcesUtil::SERVER_RES_URL, c.base);
      continue;
    }
    EXPECT_FALSE(acted);
    // The check comes before the base is stored, so a refused address never replaces the old one.
    EXPECT_EQ(ResourcesUtil::SERVER_RES_URL, "unchanged");
    ASSERT_FALSE(errorLines.empty());
    EXPECT_NE(errorLines.back().find("content server address"), std::string::npos) << errorLines.back();
    ASSERT_NE(Dialog(), nullptr);
    // Closes this case's dialog and empties the list, so that the next refusal has to bring up its
    // own.
    Dialog()->OnEixt();
    UIManager::Single->TipsLayer->mLayers.clear();
    engine::Loop::Instance().RunFrames(1);
  }
}

}  // namespace
}  // namespace sprout
