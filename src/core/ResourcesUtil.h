#pragma once

#include <string>

namespace sprout {

// Every folder base, fixed file name and service endpoint of the client. L is LOCAL_RES_PATH,
// S is STREAMING_ASSETS_URL and R is SERVER_RES_URL in the comments of other classes.
class ResourcesUtil {
 public:
  static inline std::string STREAMING_ASSETS_URL;
  static inline std::string LOCAL_RES_PATH;
  static inline std::string SERVER_RES_URL;
  // The content version SERVER_RES_URL was set up for: what its signed lists must name.
  static inline std::string SERVER_RES_VERSION;

  static inline const std::string ServerXmlFileName = "server-version.bytes";
  static inline const std::string CacheXmlFileName = "cache-version.bytes";
  static inline const std::string CacheServerVersion = "download-version.bytes";
  static inline const std::string hotfixServerVersion = "hotfix-version.bytes";
  static inline const std::string zipBundleVersion = "zipbundle-version.bytes";
  static inline const std::string ZiploadVersion = "zipload-version.bytes";
  static inline const std::string zipBundleList = "zipbundle-list.bytes";
  static inline const std::string DependenciesFileName = "ab/ab_depend";
  static inline const std::string LuaZipName = "Lua.zip";
  static inline const std::string CacheLuaVersion = "lua-version.bytes";
  static inline const std::string ServerAppInfoUrl = "{0}app_info.json?v={1}";

  // Service endpoints: the service base from the build settings plus a fixed path, until the
  // app-information reply replaces them.
  static inline std::string BackstageServerUrl;
  static inline std::string ReportServerUrl;
  static inline std::string LoginServerUrl;
  static inline std::string PayOrderUrl;
  static inline std::string GiftServerUrl;
  static inline std::string extra;

  static inline const std::string BackstagePath = "/kesto_sdk_tarvo/User/ClientInfo/index.php";
  static inline const std::string ReportPath = "/log/log.php";
  static inline const std::string LoginPath = "/kesto_sdk_tarvo/User/Login/index.php";
  static inline const std::string PayOrderPath = "/kesto_sdk_tarvo/Pay/order/index.php";
  static inline const std::string GiftPath = "/kesto_sdk_tarvo/Activecode/index.php";

  // Folder bases from the engine's app paths; the endpoints stay as they are.
  static void Init();
  // Endpoint defaults from the service base (scheme and host, no "/"); BuildSettings::Use runs it.
  static void InitEndpoints(const std::string& serviceBase);
  static void InitResourcesPath(const std::string& currUseServerUrl, const std::string& version);
  // "android/", "ios/" or "pc/" for the device this runs on.
  static std::string PlatformFolder();
};

}  // namespace sprout
