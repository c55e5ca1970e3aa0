// The device identifier is stored once and outlives the platform's; device requests reach the profile.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Device.h"
#include "engine/Loop.h"
#include "engine/Settings.h"
#include "util/HelperUtil.h"

namespace sprout::testing {
namespace {

namespace fs = std::filesystem;

// Points the settings singleton at a file of its own and resets the device and loop singletons, so
// that stored keys, clipboard text, vibration counts and quit requests don't leak between tests.
class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time from sharing one
    // settings file.
    file = fs::temp_directory_path() / ("helperutil-settings-" + std::to_string(::getpid()) + ".json");
    // The file must be gone before Load, or an identifier left by an earlier test would be taken
    // as already stored.
    fs::remove(file);
    engine::Settings::Instance().Load(file.string());
    engine::Device::Instance().Reset();
  }
  void TearDown() override {
    engine::Device::Instance().Reset();
    engine::Loop::Instance().Reset();
    fs::remove(file);
  }
  // Changes what the platform reports by copying the current profile, replacing one field and
  // installing the copy; the other profile fields keep their values.
  void PlatformIdentifier(const std::string& id) {
    auto profile = engine::Device::Instance().Profile();
    profile.deviceUniqueIdentifier = id;
    engine::Device::Instance().Use(profile);
  }
  fs::path file;
};

TEST_F(DeviceTest, IdentifierIsStoredAtOnceAndKeptWhenThePlatformChangesIt) {
  PlatformIdentifier("first-id");
  EXPECT_EQ(HelperUtil::DeviceUniqueIdentifier(), "first-id");
  // The platform now reports another id, but the stored one has to win.
  PlatformIdentifier("second-id");
  EXPECT_EQ(HelperUtil::DeviceUniqueIdentifier(), "first-id");

  engine::Settings::Instance().Load(file.string());  // as a new run reads it
  EXPECT_EQ(engine::Settings::Instance().GetString("DeviceUniqueIdentifier"), "first-id") << "saved, not only set";
  EXPECT_EQ(HelperUtil::DeviceUniqueIdentifier(), "first-id");

  engine::Settings::Instance().DeleteKey("DeviceUniqueIdentifier");  // the setting did not survive
  // With the key gone the platform is asked again, and it has reported "second-id" since the
  // earlier switch.
  EXPECT_EQ(HelperUtil::DeviceUniqueIdentifier(), "second-id");
}

TEST_F(DeviceTest, ClipboardVibrationAndQuitGoThroughTheProfile) {
  HelperUtil::CopyWord("invite code 42");
  EXPECT_EQ(engine::Device::Instance().ClipboardText(), "invite code 42");
  HelperUtil::OnMobileShake();
  HelperUtil::OnMobileShake();
  EXPECT_EQ(engine::Device::Instance().VibrationCount(), 2);
  // Checked before the call as well, so the request seen afterwards can only come from it.
  EXPECT_FALSE(engine::Loop::Instance().QuitRequested());
  HelperUtil::OnColseGame();
  EXPECT_TRUE(engine::Loop::Instance().QuitRequested());
}

}  // namespace
}  // namespace sprout::testing
