/*
 * Checks where GameInfo takes its values from: the Boot component in the node tree, the stored
 * settings, the device's reachability and the current BuildSettings. No test hands the boot to
 * GameInfo; creating it on a node is enough for GameInfo to find it. The version needs a call to
 * Init, while the build facts are read from the boot when asked for.
 */
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "core/BuildSettings.h"
#include "core/GameInfo.h"
#include "core/TestBoot.h"
#include "engine/Node.h"

namespace sprout {
namespace {

class GameInfoTest : public testing::CoreTest {
 protected:
  Boot* BootWithPackageVersion(const std::string& version) {
    Boot* main = engine::Node::Create("root")->AddComponent<testing::TestBoot>();
    main->bagVersion = version;
    return main;
  }
  // A new process: the settings file read again, a new record.
  std::string VersionAfterRestart() {
    // Loading from the file again means that only a version that was really written out counts,
    // not one still held in memory.
    engine::Settings::Instance().Load(settingsFile);
    GameInfo restarted;
    restarted.Init();
    return restarted.BuildVersion();
  }
};

TEST_F(GameInfoTest, ContentVersionSurvivesRestartsUntilCleared) {
  BootWithPackageVersion("1.0.5");
  GameInfo info;
  info.Init();
  EXPECT_EQ(info.BuildVersion(), "1.0.5") << "first run: the package version";

  info.SetBuildVersion("2.0.1");
  // The stored 2.0.1 wins over the package's 1.0.5.
  EXPECT_EQ(VersionAfterRestart(), "2.0.1") << "a stored version beats a lower package version";

  info.OnClear();
  EXPECT_EQ(info.BuildVersion(), "1.0.5");
  EXPECT_EQ(VersionAfterRestart(), "1.0.5") << "cleared: the package version again";
}

TEST_F(GameInfoTest, WithoutABootTheVersionStaysAndTheBuildFactsFallBack) {
  GameInfo info;
  // With no boot and nothing stored, Init has no version to put in place of this one.
  info.strVersion = "0.7.0";
  info.Init();
  EXPECT_EQ(info.BuildVersion(), "0.7.0");
  EXPECT_EQ(info.CHANNEL(), 10);
  EXPECT_EQ(info.SDKTYPE(), ESDKType::Tarvo);
  EXPECT_TRUE(info.isAdPlus());
  EXPECT_EQ(info.APKCode(), "");
}

TEST_F(GameInfoTest, BuildFactsComeFromTheBoot) {
  Boot* main = BootWithPackageVersion("1.0.0");
  main->addressType = EAddressType::ExternalServer;
  main->sdkType = ESDKType::None;
  main->isAdPlus = false;
  main->APKCode = "apk-7";
  GameInfo info;
  // Init is not called here, yet the values already come from the boot.
  EXPECT_EQ(info.CHANNEL(), 11);
  EXPECT_EQ(info.SDKTYPE(), ESDKType::None);
  EXPECT_FALSE(info.isAdPlus());
  EXPECT_EQ(info.APKCode(), "apk-7");
}

TEST_F(GameInfoTest, NetworkStatusFollowsReachability) {
  using engine::NetworkReachability;
  struct Case {
    NetworkReachability reachability;
    int32_t status;
  } cases[] = {{NetworkReachability::ReachableViaLocalAreaNetwork, 2},
               {NetworkReachability::ReachableViaCarrierDataNetwork, 1},
               {NetworkReachability::NotReachable, 0}};
  GameInfo info;
  for (const auto& c : cases) {
    engine::Device::Instance().SetReachability(c.reachability);
    EXPECT_EQ(info.NetworkStatus(), c.status) << engine::ReachabilityName(c.reachability);
  }
}

TEST_F(GameInfoTest, StartValuesAndCipherTextsFromTheBuildSettings) {
  GameInfo defaults;
  EXPECT_EQ(defaults.SaveVersion_Key, "SaveVersion_Key");
  EXPECT_EQ(defaults.GameAes_Key, "Plomb_Ridge_Fox");
  EXPECT_EQ(defaults.GameCompany_Key, "qubel");
  EXPECT_EQ(defaults.mReportState, 1);
  EXPECT_EQ(defaults.userName, "null");
  EXPECT_EQ(defaults.PLATFORM, "android");
  EXPECT_FALSE(defaults.notice.has_value());

  BuildSettings settings;
  settings.script_key = "Another_Key_Text";
  settings.script_iv = "ivtxt";
  // Must come before the next GameInfo is made, whose key texts are checked without a call to
  // Init.
  BuildSettings::Use(settings);
  GameInfo built;
  EXPECT_EQ(built.GameAes_Key, "Another_Key_Text");
  EXPECT_EQ(built.GameCompany_Key, "ivtxt");
  // The settings in use are shared by the whole process, so the defaults are put back for later
  // tests.
  BuildSettings::Use(BuildSettings{});
}

TEST(SingletonTest, OneInstancePerType) {
  GameInfo& first = GameInfo::Single();
  first.userId = 42;
  EXPECT_EQ(&GameInfo::Single(), &first);
  EXPECT_EQ(GameInfo::Single().UserId(), 42);
  // The single instance lives on after this test, so its user id is reset.
  first.userId = 0;
}

}  // namespace
}  // namespace sprout
