#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sprout::engine {

enum class Platform { Android, IPhonePlayer, WindowsPlayer, LinuxPlayer, OSXPlayer };
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

std::string_view PlatformName(Platform platform);
std::optional<Platform> ParsePlatform(std::string_view name);
std::string_view ReachabilityName(NetworkReachability reachability);
std::optional<NetworkReachability> ParseReachability(std::string_view name);

// The edges of the screen that content should keep clear of (a notch, a home bar), in pixels of
// the screen as it is held.
struct SafeAreaInsets {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const SafeAreaInsets&) const = default;
  // The same edges after the device is turned a quarter turn counter-clockwise.
  SafeAreaInsets TurnedCounterClockwise() const { return {top, right, bottom, left}; }
};

// What the client believes about the machine it runs on. A headless desktop plays a phone, so the
// profile is chosen by name (or read from a JSON file) rather than probed.
struct DeviceProfile {
  std::string profileName;
  Platform platform = Platform::Android;
  int screenWidth = 1080;
  int screenHeight = 2340;
  std::string deviceModel;
  std::string deviceName;
  int systemMemorySize = 0;  // megabytes
  NetworkReachability networkReachability = NetworkReachability::ReachableViaLocalAreaNetwork;
  std::string deviceUniqueIdentifier;
  SafeAreaInsets safeAreaInsets;  // of the upright screen
};

class Device {
 public:
  static constexpr const char* kDefaultProfile = "android-phone";

  static Device& Instance();

  static std::vector<std::string> BuiltinProfileNames();
  static std::optional<DeviceProfile> BuiltinProfile(const std::string& name);
  // A profile file: a JSON object with any of the DeviceProfile fields (the rest come from the
  // default phone); unknown fields and wrong types are refused with a reason.
  static std::optional<DeviceProfile> ReadProfileFile(const std::string& path, std::string& error);

  // A built-in profile's name, or the path of a profile file. The device is held upright.
  bool Use(const std::string& nameOrPath, std::string& error);
  void Use(DeviceProfile profile);
  // The profile as it stands upright, whichever way the device is held.
  const DeviceProfile& Profile() const { return profile_; }

  Platform GetPlatform() const { return profile_.platform; }
  // The screen and its safe area as the device is held now.
  int ScreenWidth() const { return quarterTurns_ % 2 ? profile_.screenHeight : profile_.screenWidth; }
  int ScreenHeight() const { return quarterTurns_ % 2 ? profile_.screenWidth : profile_.screenHeight; }
  SafeAreaInsets SafeArea() const;
  // Holds the device turned that many quarter turns counter-clockwise from upright.
  void Hold(int quarterTurns) { quarterTurns_ = ((quarterTurns % 4) + 4) % 4; }
  int QuarterTurns() const { return quarterTurns_; }
  // The screen takes a new size as held now (a display setting, a folding phone); insets that no
  // longer leave any of it are refused.
  bool SetScreenSize(int width, int height, std::string& error);
  const std::string& DeviceModel() const { return profile_.deviceModel; }
  const std::string& DeviceName() const { return profile_.deviceName; }
  int SystemMemorySize() const { return profile_.systemMemorySize; }
  const std::string& DeviceUniqueIdentifier() const { return profile_.deviceUniqueIdentifier; }
  NetworkReachability Reachability() const { return profile_.networkReachability; }
  // The network can come and go while the app runs.
  void SetReachability(NetworkReachability reachability) { profile_.networkReachability = reachability; }

  const std::string& ClipboardText() const { return clipboard_; }
  void SetClipboardText(const std::string& text) { clipboard_ = text; }

  // A desktop cannot shake; vibrations are counted so scripts' calls can be observed.
  void Vibrate() { ++vibrations_; }
  int VibrationCount() const { return vibrations_; }

  // The app asks to quit: the frame loop ends after the current frame.
  void RequestQuit();
  bool QuitRequested() const { return quitRequested_; }

  // Default profile held upright, empty clipboard, no vibrations, no quit request (tests).
  void Reset();

 private:
  Device();

  DeviceProfile profile_;
  int quarterTurns_ = 0;
  std::string clipboard_;
  int vibrations_ = 0;
  bool quitRequested_ = false;
};

}  // namespace sprout::engine
