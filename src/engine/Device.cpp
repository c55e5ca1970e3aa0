/*
 * Keeps the description of the device the program runs as: platform, screen, memory, network and
 * safe area. Use takes a built-in profile by name or reads a JSON file, whose fields are laid over
 * the default profile and checked before anything is replaced. The current profile holds the
 * screen and insets as they are before any turning; quarterTurns_ is applied on top by SafeArea
 * and undone by SetScreenSize. Reset returns to the default profile and clears the clipboard,
 * vibration count and quit request.
 */
#include "engine/Device.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>

#include "engine/Loop.h"

namespace sprout::engine {

namespace {

using Json = nlohmann::json;

// Read in both directions, by PlatformName and ParsePlatform. A platform without a row here gets
// an empty name and can't be chosen in a profile file.
constexpr std::array<std::pair<Platform, std::string_view>, 5> kPlatformNames{{
    {Platform::Android, "Android"},
    {Platform::IPhonePlayer, "IPhonePlayer"},
    {Platform::WindowsPlayer, "WindowsPlayer"},
    {Platform::LinuxPlayer, "LinuxPlayer"},
    {Platform::OSXPlayer, "OSXPlayer"},
}};

constexpr std::array<std::pair<NetworkReachability, std::string_view>, 3> kReachabilityNames{{
    {NetworkReachability::NotReachable, "NotReachable"},
    {NetworkReachability::ReachableViaCarrierDataNetwork, "ReachableViaCarrierDataNetwork"},
    {NetworkReachability::ReachableViaLocalAreaNetwork, "ReachableViaLocalAreaNetwork"},
}};

constexpr SafeAreaInsets kNoInsets{};
// The status bar round a notch at the top, the home bar at the bottom.
constexpr SafeAreaInsets kNotchAndHomeBar{0, 120, 0, 60};

DeviceProfile AndroidPhone(std::string name, NetworkReachability reachability, std::string id) {
  return {std::move(name), Platform::Android, 1080,     2340, "Sprout Reference Phone A1", "sprout-phone", 7680,
          reachability,    std::move(id),     kNoInsets};
}

// Builds a fresh list on each call, so callers may move from or change what they get. The entry
// named kDefaultProfile has to stay: Reset and ReadProfileFile dereference its lookup without a
// check.
std::vector<DeviceProfile> BuiltinProfiles() {
  return {
      AndroidPhone(Device::kDefaultProfile, NetworkReachability::ReachableViaLocalAreaNetwork,
                   "5b2e9f0c4d7a41e8b3c6a9d2e1f08a73"),
      AndroidPhone("android-offline", NetworkReachability::NotReachable, "0c8d3a6e2f9b47d1a5e4c7b8d2f61e09"),
      AndroidPhone("android-carrier", NetworkReachability::ReachableViaCarrierDataNetwork,
                   "e7a1c4f2b9d8463a8c5e0f1b2d3a4c96"),
      // Screen shapes the screen adapters are checked on: taller than the design, and a tablet.
      {"android-tall", Platform::Android, 1080, 2400, "Sprout Reference Phone A2", "sprout-phone-tall", 8192,
       NetworkReachability::ReachableViaLocalAreaNetwork, "6a1f3e8c2b9d47a0b5c4e3d2f1a09b87", kNotchAndHomeBar},
      {"android-tablet", Platform::Android, 1536, 2048, "Sprout Reference Tablet T1", "sprout-tablet", 6144,
       NetworkReachability::ReachableViaLocalAreaNetwork, "b3c2d1e0f9a8476b8c5d4e3f2a1b0c9d", kNoInsets},
      {"iphone", Platform::IPhonePlayer, 1170, 2532, "Sprout Reference Phone I1", "sprout-iphone", 5740,
       NetworkReachability::ReachableViaLocalAreaNetwork, "9F3B2C1A-7D4E-4A6B-8C5D-1E2F3A4B5C6D", kNoInsets},
      {"windows-desktop", Platform::WindowsPlayer, 1920, 1080, "Sprout Desktop PC", "sprout-desktop", 16384,
       NetworkReachability::ReachableViaLocalAreaNetwork, "3d4c5b6a79881f2e0d1c2b3a4f5e6d7c", kNoInsets},
  };
}

// A value without a row gives an empty view. The views point at string literals, so they stay
// valid after the call.
template <typename Table, typename Key>
auto FindName(const Table& table, Key key) {
  for (auto& [value, name] : table)
    if (value == key) return name;
  return std::string_view{};
}

// The match is exact and case-sensitive: "Android" is found, "android" is not.
template <typename Enum, typename Table>
std::optional<Enum> FindValue(const Table& table, std::string_view name) {
  for (auto& [value, text] : table)
    if (text == name) return value;
  return std::nullopt;
}

// The contract shared by the field readers here: a missing field succeeds and leaves out as it
// was, so the caller's default stands; a wrong one returns false with the reason in error.
bool ReadText(const Json& object, const char* field, std::string& out, std::string& error) {
  if (!object.contains(field)) return true;
  if (!object[field].is_string()) {
    error = std::string("\"") + field + "\" must be a text";
    return false;
  }
  out = object[field].get<std::string>();
  return true;
}

bool ReadPositive(const Json& object, const char* field, int& out, std::string& error) {
  if (!object.contains(field)) return true;
  const Json& value = object[field];
  // The type is checked first because get would otherwise convert or throw. The upper bound keeps
  // the value within int, and 1080.0 is refused since it is stored as a floating-point number.
  if (!value.is_number_integer() || value.get<int64_t>() <= 0 || value.get<int64_t>() > 1'000'000) {
    error = std::string("\"") + field + "\" must be a positive whole number";
    return false;
  }
  out = value.get<int>();
  return true;
}

bool ReadInsets(const Json& object, SafeAreaInsets& out, std::string& error) {
  if (!object.contains("safeAreaInsets")) return true;
  const Json& insets = object["safeAreaInsets"];
  // Set up front so that the failing returns below share one message; it is cleared again on
  // success. A failure may leave some edges already written to out, so the caller has to discard
  // it.
  error = "\"safeAreaInsets\" must be an object of whole numbers of pixels, 0 or more: left, top, right, bottom";
  if (!insets.is_object()) return false;
  const std::pair<const char*, int*> edges[] = {
      {"left", &out.left}, {"top", &out.top}, {"right", &out.right}, {"bottom", &out.bottom}};
  // An unknown key is refused, so a misspelt edge is reported instead of silently keeping its
  // default.
  for (const auto& item : insets.items()) {
    const std::string& key = item.key();
    if (std::none_of(std::begin(edges), std::end(edges), [&](auto& edge) { return key == edge.first; })) return false;
  }
  for (auto& [name, edge] : edges) {
    if (!insets.contains(name)) continue;
    const Json& value = insets[name];
    if (!value.is_number_integer() || value.get<int64_t>() < 0 || value.get<int64_t>() > 1'000'000) return false;
    *edge = value.get<int>();
  }
  error.clear();
  return true;
}

// Insets that meet or cross leave no screen to draw in.
bool InsetsLeaveScreen(const SafeAreaInsets& insets, int width, int height, std::string& error) {
  // The comparison is strict, so at least one pixel remains each way. Insets of 120 at the top and
  // 60 at the bottom need a height of 181 or more. Both sums fit an int because a profile file's
  // edges are capped when read.
  if (insets.left + insets.right < width && insets.top + insets.bottom < height) return true;
  error =
      "the safe-area insets leave none of the " + std::to_string(width) + " x " + std::to_string(height) + " screen";
  return false;
}

template <typename Enum, typename Parse>
bool ReadNamed(const Json& object, const char* field, Enum& out, Parse parse, std::string& error) {
  std::string name;
  // Needed although ReadText accepts a missing field too: name would stay empty, and parse would
  // then refuse it as an unknown value.
  if (!object.contains(field)) return true;
  if (!ReadText(object, field, name, error)) return false;
  auto value = parse(name);
  if (!value) {
    error = std::string("\"") + field + "\" has an unknown value \"" + name + "\"";
    return false;
  }
  out = *value;
  return true;
}

}  // namespace

std::string_view PlatformName(Platform platform) { return FindName(kPlatformNames, platform); }
std::optional<Platform> ParsePlatform(std::string_view name) { return FindValue<Platform>(kPlatformNames, name); }
std::string_view ReachabilityName(NetworkReachability reachability) {
  return FindName(kReachabilityNames, reachability);
}
std::optional<NetworkReachability> ParseReachability(std::string_view name) {
  return FindValue<NetworkReachability>(kReachabilityNames, name);
}

Device& Device::Instance() {
  static Device device;
  return device;
}

// Runs while the static in Instance is still being built, so nothing that Reset calls may go
// through Instance.
Device::Device() { Reset(); }

void Device::Reset() {
  Use(*BuiltinProfile(kDefaultProfile));
  clipboard_.clear();
  vibrations_ = 0;
  quitRequested_ = false;
}

std::vector<std::string> Device::BuiltinProfileNames() {
  std::vector<std::string> names;
  for (auto& profile : BuiltinProfiles()) names.push_back(profile.profileName);
  return names;
}

// Hands out a copy, so changes to the result don't reach later lookups.
std::optional<DeviceProfile> Device::BuiltinProfile(const std::string& name) {
  for (auto& profile : BuiltinProfiles())
    if (profile.profileName == name) return profile;
  return std::nullopt;
}

std::optional<DeviceProfile> Device::ReadProfileFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read device profile " + path;
    return std::nullopt;
  }
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // check turns into an error.
  Json object = Json::parse(in, nullptr, false);
  if (object.is_discarded() || !object.is_object()) {
    error = "device profile " + path + " is not a JSON object";
    return std::nullopt;
  }
  static const std::array<const char*, 10> kFields{
      "profileName", "platform",         "screenWidth",         "screenHeight",           "deviceModel",
      "deviceName",  "systemMemorySize", "networkReachability", "deviceUniqueIdentifier", "safeAreaInsets"};
  for (auto& [key, value] : object.items()) {
    if (std::find(kFields.begin(), kFields.end(), key) == kFields.end()) {
      error = "device profile " + path + ": unknown field \"" + key + "\"";
      return std::nullopt;
    }
  }
  // Fields the file leaves out keep the default phone's values: a file with just "screenWidth":
  // 800 describes an 800 x 2340 screen. The path serves as the name unless the file gives one.
  DeviceProfile profile = *BuiltinProfile(kDefaultProfile);
  profile.profileName = path;
  std::string problem;
  // The chain stops at the first failure, so problem describes that one. The insets are measured
  // against the screen last, once the width, height and edges all have their final values.
  bool ok = ReadText(object, "profileName", profile.profileName, problem) &&
            ReadNamed(object, "platform", profile.platform, ParsePlatform, problem) &&
            ReadPositive(object, "screenWidth", profile.screenWidth, problem) &&
            ReadPositive(object, "screenHeight", profile.screenHeight, problem) &&
            ReadText(object, "deviceModel", profile.deviceModel, problem) &&
            ReadText(object, "deviceName", profile.deviceName, problem) &&
            ReadPositive(object, "systemMemorySize", profile.systemMemorySize, problem) &&
            ReadNamed(object, "networkReachability", profile.networkReachability, ParseReachability, problem) &&
            ReadText(object, "deviceUniqueIdentifier", profile.deviceUniqueIdentifier, problem) &&
            ReadInsets(object, profile.safeAreaInsets, problem) &&
            InsetsLeaveScreen(profile.safeAreaInsets, profile.screenWidth, profile.screenHeight, problem);
  if (!ok) {
    error = "device profile " + path + ": " + problem;
    return std::nullopt;
  }
  return profile;
}

// Built-in names are tried before files. On failure error is set and the current profile stays in
// use.
bool Device::Use(const std::string& nameOrPath, std::string& error) {
  if (auto builtin = BuiltinProfile(nameOrPath)) {
    Use(*builtin);
    return true;
  }
  // Text with neither a "/" nor ".json" is taken for a mistyped profile name and answered with the
  // list of known ones; "phone.json" goes on to be read as a file.
  if (nameOrPath.find('/') == std::string::npos && nameOrPath.find(".json") == std::string::npos) {
    error = "unknown device profile \"" + nameOrPath + "\" (built in:";
    for (auto& name : BuiltinProfileNames()) error += " " + name;
    error += "; or the path of a profile file)";
    return false;
  }
  auto profile = ReadProfileFile(nameOrPath, error);
  if (!profile) return false;
  Use(std::move(*profile));
  return true;
}

// The turn count belongs to the previous profile's screen, so a new profile starts unturned.
void Device::Use(DeviceProfile profile) {
  profile_ = std::move(profile);
  quarterTurns_ = 0;
}

// Turns a copy, one quarter at a time, so the stored insets stay in the unturned orientation and
// repeated calls give the same answer.
SafeAreaInsets Device::SafeArea() const {
  SafeAreaInsets insets = profile_.safeAreaInsets;
  for (int turn = 0; turn < quarterTurns_; ++turn) insets = insets.TurnedCounterClockwise();
  return insets;
}

bool Device::SetScreenSize(int width, int height, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "a screen of " + std::to_string(width) + " x " + std::to_string(height) + " pixels has no area";
    return false;
  }
  // The caller gives the size as currently turned, but the profile stores it unturned. After one
  // quarter turn, 2340 x 1080 is stored as 1080 x 2340. The swap must precede the inset check, as
  // the stored insets are unturned too.
  if (quarterTurns_ % 2) std::swap(width, height);
  if (!InsetsLeaveScreen(profile_.safeAreaInsets, width, height, error)) return false;
  profile_.screenWidth = width;
  profile_.screenHeight = height;
  return true;
}

void Device::RequestQuit() {
  quitRequested_ = true;
  Loop::Instance().Quit();
}

}  // namespace sprout::engine
