#pragma once

#include <string>

namespace sprout::engine {

// Where the installed app package and the writable data live; set once by the client at start-up.
// Folders are kept without a trailing "/".
struct AppPaths {
  static inline std::string appFolder;              // the app package
  static inline std::string streamingAssetsFolder;  // appFolder + "/StreamingAssets"
  static inline std::string resourcesFolder;        // appFolder + "/Resources"
  static inline std::string dataFolder;             // the writable data folder
  static inline std::string settingsFile;           // the persistent settings file

  static void Set(const std::string& app, const std::string& data, const std::string& settings) {
    appFolder = app;
    streamingAssetsFolder = app + "/StreamingAssets";
    resourcesFolder = app + "/Resources";
    dataFolder = data;
    settingsFile = settings;
  }
};

}  // namespace sprout::engine
