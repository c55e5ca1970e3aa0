/*
 * Passes script messages and value requests to DesktopSdk, which SdkObject looks up on demand.
 */
#include "sdk/SDKInterface.h"

#include "engine/AppPaths.h"

namespace sprout {

DesktopSdk* SDKInterface::SdkObject() {
  // Only a found object is kept, so an absent class is searched for again on each call. The values
  // file is read once, right after the find, and a missing file is no error.
  if (!mSDKObject) {
    mSDKObject = DesktopSdk::Find(DesktopSdk::kClassName);
    // The app package may give the stand-in its answers.
    if (mSDKObject && !engine::AppPaths::appFolder.empty())
      mSDKObject->LoadValues(engine::AppPaths::appFolder + "/sdk_values.json");
  }
  return mSDKObject;
}

void SDKInterface::SDKCallInterface(const std::string& jsonData) {
  if (!jsonData.empty()) OnSendJson(jsonData);
}

std::string SDKInterface::SDKGetInterface(const std::string& name) { return OnGetJson(name); }

void SDKInterface::OnSendJson(const std::string& data) {
  if (DesktopSdk* sdk = SdkObject()) sdk->SendJson(data);
}

std::string SDKInterface::OnGetJson(const std::string& name) {
  DesktopSdk* sdk = SdkObject();
  return sdk ? sdk->GetJson(name) : "";
}

}  // namespace sprout
