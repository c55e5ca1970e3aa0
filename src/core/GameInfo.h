#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/MainTypes.h"
#include "core/Singleton.h"

namespace sprout {

// Facts about this run that the framework and the scripts share: the installed content version,
// the report switch and notice from the app-information reply, the player, the platform word.
class GameInfo : public Singleton<GameInfo> {
 public:
  // The cipher texts come from the build settings current at creation.
  GameInfo();

  const std::string SaveVersion_Key = "SaveVersion_Key";
  const std::string GameAes_Key;
  const std::string GameCompany_Key;

  std::string strVersion = "1.0.0";
  int32_t mReportState = 1;
  int32_t userId = 0;
  std::string userName = "null";
  std::optional<std::string> notice;
  bool mPolicy = false;
  // Set, the exception capture ignores every log message.
  bool EDITOR = false;
  std::string PLATFORM = "android";

  // The package version, unless a content version is stored.
  void Init();
  // Forgets the stored content version: back to the package version.
  void OnClear();

  const std::string& BuildVersion() const { return strVersion; }
  // Stored and flushed to disk at once.
  void SetBuildVersion(const std::string& value);

  int32_t ReportState() const { return mReportState; }
  void SetReportState(int32_t value) { mReportState = value; }
  const std::optional<std::string>& Notice() const { return notice; }
  void SetNotice(std::optional<std::string> value) { notice = std::move(value); }
  int32_t UserId() const { return userId; }
  void SetUserId(int32_t value) { userId = value; }
  const std::string& UserName() const { return userName; }
  void SetUserName(const std::string& value) { userName = value; }
  bool isPolicy() const { return mPolicy; }
  void SetisPolicy(bool value) { mPolicy = value; }

  // From Main's build configuration, with fixed values when there is no Main.
  int32_t CHANNEL() const;
  ESDKType SDKTYPE() const;
  bool isAdPlus() const;
  std::string APKCode() const;
  // 2 over a local network, 1 over carrier data, 0 offline.
  int32_t NetworkStatus() const;
};

}  // namespace sprout
