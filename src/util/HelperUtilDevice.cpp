/*
 * Passes clipboard, vibration and quit requests to the engine's device object, and keeps a device
 * identifier in the settings so that later calls return the same one.
 */
#include "engine/Device.h"
#include "engine/Settings.h"
#include "util/HelperUtil.h"

namespace sprout {

static constexpr const char* kDeviceIdentifierKey = "DeviceUniqueIdentifier";

std::string HelperUtil::DeviceUniqueIdentifier() {
  auto& settings = engine::Settings::Instance();
  std::string stored = settings.GetString(kDeviceIdentifierKey);
  // An empty stored value counts as absent, so the device is asked again.
  if (!stored.empty()) return stored;
  std::string fresh = engine::Device::Instance().DeviceUniqueIdentifier();
  settings.SetString(kDeviceIdentifierKey, fresh);
  // Saved at once, before the identifier is handed out.
  settings.Save();
  return fresh;
}

void HelperUtil::CopyWord(const std::string& str) { engine::Device::Instance().SetClipboardText(str); }

void HelperUtil::OnMobileShake() { engine::Device::Instance().Vibrate(); }

void HelperUtil::OnColseGame() { engine::Device::Instance().RequestQuit(); }

}  // namespace sprout
