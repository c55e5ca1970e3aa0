#pragma once

#include <string>

#include "core/Singleton.h"
#include "sdk/DesktopSdk.h"

namespace sprout {

// The scripts' way to the native SDK: JSON texts passed through unchanged. Shared instance,
// visible to scripts as Singleton_SDKInterface.
class SDKInterface : public Singleton<SDKInterface> {
 public:
  // The handle on the native class, found on first use and kept; null when there is none.
  static DesktopSdk* SdkObject();

  // Sends a message unless it is empty.
  void SDKCallInterface(const std::string& jsonData);
  std::string SDKGetInterface(const std::string& name);
  void OnSendJson(const std::string& data);
  // "" when there is no native class.
  static std::string OnGetJson(const std::string& name);

 private:
  static inline DesktopSdk* mSDKObject = nullptr;
};

}  // namespace sprout
