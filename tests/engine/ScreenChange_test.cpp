/*
 * Checks how turning the device and changing its resolution alter the screen size and safe area,
 * and who is told. Screen and Device are shared by the whole process, so the fixture installs its
 * own profile, counts changes through a listener and resets the shared state afterwards. The tests
 * drive Screen, then read the outcome from Device and from the listeners.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Device.h"
#include "engine/Screen.h"

namespace sprout::engine {
namespace {

// A phone with a different inset on every edge, so each turn shows where each one goes.
DeviceProfile LopsidedPhone() {
  DeviceProfile phone = *Device::BuiltinProfile("android-tall");
  phone.safeAreaInsets = {10, 120, 30, 60};
  return phone;
}

class ScreenChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Device::Instance().Use(LopsidedPhone());
    Screen::orientation = ScreenOrientation::Portrait;
    // Added last, so the count starts at 0 whatever the setup above has done.
    listener = Screen::AddChangeListener([this] { ++changes; });
  }
  void TearDown() override {
    // The listener captures this fixture, so it has to go before the fixture does; removed first,
    // it also hears nothing of the resets below.
    Screen::RemoveChangeListener(listener);
    Screen::orientation = ScreenOrientation::AutoRotation;
    Device::Instance().Reset();
  }
  Device& device = Device::Instance();
  int listener = 0;
  int changes = 0;
};

TEST_F(ScreenChangeTest, TurningTheDeviceTurnsItsScreenAndSafeAreaAndTellsTheListeners) {
  struct Case {
    ScreenOrientation to;
    int width, height;
    // A turn moves the insets round by position: {10, 120, 30, 60} becomes {120, 30, 60, 10} in
    // LandscapeLeft, shifted by one place, and {30, 60, 10, 120} upside down, shifted by two.
    SafeAreaInsets insets;
    int changes;  // heard so far
  };
  // Each row turns straight from the row before, landscape to landscape included.
  const Case cases[] = {
      {ScreenOrientation::LandscapeLeft, 2400, 1080, {120, 30, 60, 10}, 1},
      {ScreenOrientation::LandscapeRight, 2400, 1080, {60, 10, 120, 30}, 2},
      {ScreenOrientation::AutoRotation, 2400, 1080, {60, 10, 120, 30}, 2},  // stays as held
      {ScreenOrientation::LandscapeRight, 2400, 1080, {60, 10, 120, 30}, 2},
      {ScreenOrientation::PortraitUpsideDown, 1080, 2400, {30, 60, 10, 120}, 3},
      {ScreenOrientation::Portrait, 1080, 2400, {10, 120, 30, 60}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.to));
    Screen::SetOrientation(c.to);
    EXPECT_EQ(Screen::orientation, c.to);
    EXPECT_EQ(device.ScreenWidth(), c.width);
    EXPECT_EQ(device.ScreenHeight(), c.height);
    EXPECT_EQ(device.SafeArea(), c.insets);
    // AutoRotation and the LandscapeRight after it leave the screen as it was, so the count stays
    // at 2.
    EXPECT_EQ(changes, c.changes);
  }
  EXPECT_EQ(device.Profile().screenWidth, 1080) << "the profile stays upright";
}

TEST_F(ScreenChangeTest, ANewResolutionIsGivenAsHeldAndRefusedWhenItLeavesNoScreen) {
  std::string error;
  Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
  ASSERT_TRUE(Screen::SetDeviceResolution(2560, 1200, error)) << error;
  EXPECT_EQ(device.ScreenWidth(), 2560);
  EXPECT_EQ(device.ScreenHeight(), 1200);
  EXPECT_EQ(changes, 2);
  ASSERT_TRUE(Screen::SetDeviceResolution(2560, 1200, error));
  EXPECT_EQ(changes, 2) << "the same size is no change";
  Screen::SetOrientation(ScreenOrientation::Portrait);
  // 2560 x 1200 was given in landscape, so upright it reads 1200 x 2560.
  EXPECT_EQ(device.ScreenWidth(), 1200);
  EXPECT_EQ(device.ScreenHeight(), 2560);

  // The last two sizes equal the sum of the insets across them, so a remainder of exactly 0 is
  // refused too.
  struct Refused {
    int width, height;
    const char* reason;
  } refused[] = {
      {0, 2400, "has no area"},
      {1080, -5, "has no area"},
      {1080, 180, "the safe-area insets leave none of the 1080 x 180 screen"},  // 120 + 60 high
      {40, 2400, "the safe-area insets leave none of the 40 x 2400 screen"},    // 10 + 30 wide
  };
  const int heard = changes;
  for (const Refused& r : refused) {
    SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height));
    EXPECT_FALSE(Screen::SetDeviceResolution(r.width, r.height, error));
    EXPECT_NE(error.find(r.reason), std::string::npos) << error;
    EXPECT_EQ(device.ScreenWidth(), 1200);
    EXPECT_EQ(device.ScreenHeight(), 2560);
  }
  EXPECT_EQ(changes, heard);
}

TEST_F(ScreenChangeTest, AListenerRemovedWhileOthersAreToldIsNotCalled) {
  std::vector<std::string> heard;
  int second = 0;
  const int first = Screen::AddChangeListener([&] {
    heard.push_back("first");
    Screen::RemoveChangeListener(second);
  });
  // The first listener captured this variable by reference, so it sees the real id by the time it
  // is called.
  second = Screen::AddChangeListener([&] { heard.push_back("second"); });
  Screen::SetOrientation(ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
  Screen::RemoveChangeListener(first);
  Screen::SetOrientation(ScreenOrientation::Portrait);
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace sprout::engine
