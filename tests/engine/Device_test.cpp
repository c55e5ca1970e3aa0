/*
 * Tests the simulated device: its built-in profiles, profiles read from JSON files, and the small
 * services such as clipboard, vibration and quitting. Use takes a profile name or a file path; on
 * success it switches the whole profile, and on failure it fills in a reason and leaves the
 * current one in place. Device and Loop are single shared objects, so the fixture resets both
 * before and after each test.
 */
#include "engine/Device.h"

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "engine/Loop.h"

namespace sprout::engine {
namespace {

using testing::TempFolder;

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Device::Instance().Reset();
    Loop::Instance().Reset();
  }
  void TearDown() override {
    Device::Instance().Reset();
    Loop::Instance().Reset();
  }
  // Refers to the shared device, so a change made here outlives the test unless it is reset.
  Device& device = Device::Instance();
  TempFolder folder;
};

TEST_F(DeviceTest, BuiltinProfilesCoverThePlatformsAndNetworksTheClientTells) {
  struct Case {
    const char* name;
    Platform platform;
    const char* platformName;
    NetworkReachability reachability;
    int width, height;
    SafeAreaInsets insets;  // a notch and a home bar on the tall phone only
  };
  // The order is left, top, right, bottom, so this is 120 at the top and 60 at the bottom.
  const SafeAreaInsets none, notchAndHomeBar{0, 120, 0, 60};
  const Case cases[] = {
      {"android-phone", Platform::Android, "Android", NetworkReachability::ReachableViaLocalAreaNetwork, 1080, 2340,
       none},
      {"android-offline", Platform::Android, "Android", NetworkReachability::NotReachable, 1080, 2340, none},
      {"android-carrier", Platform::Android, "Android", NetworkReachability::ReachableViaCarrierDataNetwork, 1080, 2340,
       none},
      {"android-tall", Platform::Android, "Android", NetworkReachability::ReachableViaLocalAreaNetwork, 1080, 2400,
       notchAndHomeBar},
      {"android-tablet", Platform::Android, "Android", NetworkReachability::ReachableViaLocalAreaNetwork, 1536, 2048,
       none},
      {"iphone", Platform::IPhonePlayer, "IPhonePlayer", NetworkReachability::ReachableViaLocalAreaNetwork, 1170, 2532,
       none},
      {"windows-desktop", Platform::WindowsPlayer, "WindowsPlayer", NetworkReachability::ReachableViaLocalAreaNetwork,
       1920, 1080, none},
  };
  // Makes a new built-in profile fail the test until it has a row in the table.
  EXPECT_EQ(Device::BuiltinProfileNames().size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(device.Use(c.name, error)) << error;
    EXPECT_EQ(device.Profile().profileName, c.name);
    EXPECT_EQ(device.GetPlatform(), c.platform);
    EXPECT_EQ(PlatformName(device.GetPlatform()), c.platformName);
    // Name and value must convert both ways, because profile files give the platform by name.
    EXPECT_EQ(ParsePlatform(c.platformName), c.platform);
    EXPECT_EQ(device.Reachability(), c.reachability);
    EXPECT_EQ(device.ScreenWidth(), c.width);
    EXPECT_EQ(device.ScreenHeight(), c.height);
    EXPECT_EQ(device.SafeArea(), c.insets);
    // The texts and the memory size are only checked for being filled in, so their values can
    // change without touching this test.
    EXPECT_FALSE(device.DeviceModel().empty());
    EXPECT_FALSE(device.DeviceName().empty());
    EXPECT_FALSE(device.DeviceUniqueIdentifier().empty());
    EXPECT_GT(device.SystemMemorySize(), 0);
  }
}

TEST_F(DeviceTest, DefaultIsAPortraitAndroidPhoneOnALocalNetwork) {
  // No profile has been chosen here, so these are the values that a reset leaves behind.
  EXPECT_EQ(device.Profile().profileName, Device::kDefaultProfile);
  EXPECT_EQ(device.GetPlatform(), Platform::Android);
  EXPECT_EQ(device.ScreenWidth(), 1080);
  EXPECT_EQ(device.ScreenHeight(), 2340);
  EXPECT_EQ(device.Reachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
}

TEST_F(DeviceTest, ProfileFileOverridesTheDefaultPhone) {
  // Leaves out deviceName and the right inset on purpose, to show what happens to fields that a
  // file doesn't give.
  std::string file = folder.Write("tablet.json", R"({
    "profileName": "tablet", "platform": "IPhonePlayer", "screenWidth": 1536, "screenHeight": 2048,
    "deviceModel": "Pad 9", "systemMemorySize": 3072, "networkReachability": "ReachableViaCarrierDataNetwork",
    "safeAreaInsets": {"top": 90, "bottom": 40, "left": 12}
  })");
  std::string error;
  ASSERT_TRUE(device.Use(file, error)) << error;
  EXPECT_EQ(device.Profile().profileName, "tablet");
  EXPECT_EQ(device.GetPlatform(), Platform::IPhonePlayer);
  EXPECT_EQ(device.ScreenWidth(), 1536);
  EXPECT_EQ(device.ScreenHeight(), 2048);
  EXPECT_EQ(device.DeviceModel(), "Pad 9");
  EXPECT_EQ(device.SystemMemorySize(), 3072);
  EXPECT_EQ(device.Reachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
  // The missing right inset becomes 0, while the three given ones land in left, top and bottom.
  EXPECT_EQ(device.SafeArea(), (SafeAreaInsets{12, 90, 0, 40}));
  // A field missing from the file keeps the default phone's value.
  EXPECT_EQ(device.DeviceName(), Device::BuiltinProfile(Device::kDefaultProfile)->deviceName);
}

TEST_F(DeviceTest, BadProfilesAreRefusedWithAReasonAndChangeNothing) {
  struct Case {
    const char* name;
    std::string contents;  // empty: no file at all
    const char* reason;
  };
  // The reason only has to occur somewhere in the error text. Insets that exactly use up the
  // screen are refused too: 120 + 80 leaves nothing of a height of 200. The width of 1080 in that
  // message is the default phone's and not the active iphone's 1170, so a file is laid over the
  // default profile, whichever one is in use.
  const Case cases[] = {
      {"not-json.json", "{ platform: Android", "not a JSON object"},
      {"array.json", "[]", "not a JSON object"},
      {"unknown-field.json", R"({"screenWidht": 720})", "unknown field \"screenWidht\""},
      {"wrong-type.json", R"({"screenWidth": "720"})", "\"screenWidth\" must be a positive whole number"},
      {"negative.json", R"({"systemMemorySize": -1})", "\"systemMemorySize\" must be a positive whole number"},
      {"bad-platform.json", R"({"platform": "Symbian"})", "\"platform\" has an unknown value \"Symbian\""},
      {"bad-network.json", R"({"networkReachability": 2})", "\"networkReachability\" must be a text"},
      {"insets-list.json", R"({"safeAreaInsets": [0, 120, 0, 60]})", "\"safeAreaInsets\" must be an object"},
      {"insets-negative.json", R"({"safeAreaInsets": {"top": -1}})", "\"safeAreaInsets\" must be an object"},
      {"insets-fraction.json", R"({"safeAreaInsets": {"top": 1.5}})", "\"safeAreaInsets\" must be an object"},
      {"insets-edge.json", R"({"safeAreaInsets": {"notch": 80}})", "\"safeAreaInsets\" must be an object"},
      {"insets-fill.json", R"({"screenHeight": 200, "safeAreaInsets": {"top": 120, "bottom": 80}})",
       "the safe-area insets leave none of the 1080 x 200 screen"},
      {"missing.json", "", "cannot read device profile"},
  };
  // Starts from a profile other than the default. If a refused file made the device fall back to
  // the default, the name check in the loop would notice.
  ASSERT_TRUE([&] {
    std::string e;
    return device.Use("iphone", e);
  }());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = folder / c.name;
    // Without contents nothing is written, so the path leads to no file.
    if (!c.contents.empty()) folder.Write(c.name, c.contents);
    std::string error;
    EXPECT_FALSE(device.Use(path, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(device.Profile().profileName, "iphone");
  }
}

TEST_F(DeviceTest, UnknownProfileNameListsTheKnownOnes) {
  std::string error;
  EXPECT_FALSE(device.Use("nokia", error));
  // The message has to name every built-in profile, so that a mistyped name can be corrected from
  // it.
  for (const auto& name : Device::BuiltinProfileNames()) EXPECT_NE(error.find(name), std::string::npos) << error;
  EXPECT_EQ(device.Profile().profileName, Device::kDefaultProfile);
}

TEST_F(DeviceTest, ClipboardVibrationNetworkAndQuit) {
  device.SetClipboardText("邀请码 42");
  EXPECT_EQ(device.ClipboardText(), "邀请码 42");
  device.Vibrate();
  device.Vibrate();
  // Counts from the reset in SetUp, so the two calls give exactly 2.
  EXPECT_EQ(device.VibrationCount(), 2);
  // Changes the network alone, without switching to another profile.
  device.SetReachability(NetworkReachability::NotReachable);
  EXPECT_EQ(device.Reachability(), NetworkReachability::NotReachable);

  // Holds because SetUp resets the loop; a quit request left by an earlier test would show here.
  EXPECT_FALSE(Loop::Instance().QuitRequested());
  device.RequestQuit();
  EXPECT_TRUE(device.QuitRequested());
  // A quit requested on the device must reach the loop as well.
  EXPECT_TRUE(Loop::Instance().QuitRequested());
}

}  // namespace
}  // namespace sprout::engine
