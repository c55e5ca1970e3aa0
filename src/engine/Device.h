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

  // A built-in profile's name, or the path of a profile file.
  bool Use(const std::string& nameOrPath, std::string& error);
  void Use(DeviceProfile profile);
  const DeviceProfile& Profile() const { return profile_; }

  Platform GetPlatform() const { return profile_.platform; }
  int ScreenWidth() const { return profile_.screenWidth; }
  int ScreenHeight() const { return profile_.screenHeight; }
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

  // Default profile, empty clipboard, no vibrations, no quit request (tests).
  void Reset();

 private:
  Device();

  DeviceProfile profile_;
  std::string clipboard_;
  int vibrations_ = 0;
  bool quitRequested_ = false;
};

}  // namespace sprout::engine
