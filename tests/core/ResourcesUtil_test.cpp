/*
 * Checks the addresses and folders that ResourcesUtil holds as static state. Installing
 * BuildSettings fills the endpoint addresses, Init sets the two local folder bases, and
 * InitResourcesPath builds the download base for the current device. The order matters to callers:
 * endpoints changed after the settings were installed must still be there after Init.
 */
#include <gtest/gtest.h>

#include "CoreFixture.h"
#include "core/BuildSettings.h"
#include "core/ResourcesUtil.h"

namespace sprout {
namespace {

class ResourcesUtilTest : public testing::CoreTest {};

TEST_F(ResourcesUtilTest, BuildSettingsGiveTheEndpointDefaultsAndInitSetsOnlyTheFolderBases) {
  BuildSettings settings;
  // The base has no trailing slash because each endpoint path is appended with its own leading
  // one.
  settings.service_base = "http://127.0.0.1:18700";
  BuildSettings::Use(settings);
  EXPECT_EQ(ResourcesUtil::BackstageServerUrl, "http://127.0.0.1:18700/kesto_sdk_tarvo/User/ClientInfo/index.php");
  EXPECT_EQ(ResourcesUtil::ReportServerUrl, "http://127.0.0.1:18700/log/log.php");
  EXPECT_EQ(ResourcesUtil::LoginServerUrl, "http://127.0.0.1:18700/kesto_sdk_tarvo/User/Login/index.php");
  EXPECT_EQ(ResourcesUtil::PayOrderUrl, "http://127.0.0.1:18700/kesto_sdk_tarvo/Pay/order/index.php");
  EXPECT_EQ(ResourcesUtil::GiftServerUrl, "http://127.0.0.1:18700/kesto_sdk_tarvo/Activecode/index.php");

  // What the app-information reply set survives a script's later Init.
  ResourcesUtil::ReportServerUrl = "http://reports.test/r";
  ResourcesUtil::LoginServerUrl = "http://login.test/l";
  ResourcesUtil::PayOrderUrl = "http://pay.test/p";
  ResourcesUtil::GiftServerUrl = "http://gift.test/g";
  ResourcesUtil::Init();
  EXPECT_EQ(ResourcesUtil::STREAMING_ASSETS_URL, (root / "app/StreamingAssets").string() + "/");
  EXPECT_EQ(ResourcesUtil::LOCAL_RES_PATH, (root / "data").string() + "/");
  EXPECT_EQ(ResourcesUtil::ReportServerUrl, "http://reports.test/r");
  EXPECT_EQ(ResourcesUtil::LoginServerUrl, "http://login.test/l");
  EXPECT_EQ(ResourcesUtil::PayOrderUrl, "http://pay.test/p");
  EXPECT_EQ(ResourcesUtil::GiftServerUrl, "http://gift.test/g");
  EXPECT_EQ(ResourcesUtil::BackstageServerUrl, "http://127.0.0.1:18700/kesto_sdk_tarvo/User/ClientInfo/index.php");
  // Installing default settings also replaces the test endpoints set above, which would otherwise
  // stay in the static fields.
  BuildSettings::Use(BuildSettings{});
}

TEST_F(ResourcesUtilTest, ServerBaseCarriesThePlatformFolderAndVersion) {
  struct Case {
    const char* device;
    const char* expected;
  } cases[] = {
      {"android-phone", "http://cdn.test/res/android/1.2.0/"},
      {"android-offline", "http://cdn.test/res/android/1.2.0/"},
      {"iphone", "http://cdn.test/res/ios/1.2.0/"},
      {"windows-desktop", "http://cdn.test/res/pc/1.2.0/"},
  };
  for (const auto& c : cases) {
    std::string error;
    // The profile has to be active before the path is built, as the folder name is taken from the
    // current device.
    ASSERT_TRUE(engine::Device::Instance().Use(c.device, error)) << error;
    ResourcesUtil::InitResourcesPath("http://cdn.test/res/", "1.2.0");
    EXPECT_EQ(ResourcesUtil::SERVER_RES_URL, c.expected) << c.device;
  }
}

}  // namespace
}  // namespace sprout
