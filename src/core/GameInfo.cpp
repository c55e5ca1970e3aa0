/*
 * Keeps the content version in memory and in the stored settings together, and answers build
 * questions from the live Boot object. A stored version outranks Boot's package version until
 * OnClear deletes it. The build getters ask Boot on each call, so their fixed fallbacks apply just
 * while no Boot exists.
 */
#include "core/GameInfo.h"

#include "core/Boot.h"
#include "core/BuildSettings.h"
#include "engine/Device.h"
#include "engine/Settings.h"

namespace sprout {

// Copied into const members, so settings put in use after the first Single() do not reach the
// cipher texts.
GameInfo::GameInfo()
    : GameAes_Key(BuildSettings::Current().script_key), GameCompany_Key(BuildSettings::Current().script_iv) {}

void GameInfo::Init() {
  if (Boot* main = Boot::Instance()) strVersion = main->bagVersion;
  strVersion = engine::Settings::Instance().GetString(SaveVersion_Key, strVersion);
}

void GameInfo::OnClear() {
  // Saved at once too: a clear that a crash undoes would bring back content that is gone.
  auto& settings = engine::Settings::Instance();
  settings.DeleteKey(SaveVersion_Key);
  settings.Save();
  if (Boot* main = Boot::Instance()) strVersion = main->bagVersion;
}

void GameInfo::SetBuildVersion(const std::string& value) {
  strVersion = value;
  auto& settings = engine::Settings::Instance();
  settings.SetString(SaveVersion_Key, value);
  settings.Save();
}

int32_t GameInfo::CHANNEL() const {
  Boot* main = Boot::Instance();
  return main ? static_cast<int32_t>(main->addressType) : static_cast<int32_t>(EAddressType::LocalServer);
}

ESDKType GameInfo::SDKTYPE() const {
  Boot* main = Boot::Instance();
  return main ? main->sdkType : ESDKType::Tarvo;
}

bool GameInfo::isAdPlus() const {
  Boot* main = Boot::Instance();
  return main ? main->isAdPlus : true;
}

std::string GameInfo::APKCode() const {
  Boot* main = Boot::Instance();
  return main ? main->APKCode : "";
}

int32_t GameInfo::NetworkStatus() const {
  switch (engine::Device::Instance().Reachability()) {
    case engine::NetworkReachability::ReachableViaLocalAreaNetwork: return 2;
    case engine::NetworkReachability::ReachableViaCarrierDataNetwork: return 1;
    case engine::NetworkReachability::NotReachable: return 0;
  }
  // Reached only if Reachability gives a value outside the three enumerators; it then counts as
  // offline.
  return 0;
}

}  // namespace sprout
