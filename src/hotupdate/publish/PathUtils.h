/*
 * Builds the relative publishing folders by joining a fixed base path with a platform folder, for
 * example "./Publish/Assets/" and "Android/" to "./Publish/Assets/Android/".
 */
#pragma once

#include <array>
#include <string>

namespace sprout {

// The publishing folders, relative to the tool's working folder.
class PathUtils {
 public:
  static inline const std::string UpdateServerAssetsFilePath = "./Publish/Assets/";
  static inline const std::string UpdateServerAppFilePath = "./Publish/App/";
  static inline const std::string NativeProjectFilePath = "./Publish/NativeProject/";
  static inline const std::string VersionRecordFilePath = "./Publish/Version_Record/";
  static inline const std::string TableRecordFilePath = "./Publish/Table/";
  // Entries end in '/', because the functions below join by plain concatenation and their callers
  // get a path ending in a slash.
  static inline const std::array<std::string, 4> CreateFolderArray = {"Android/", "Ios/", "PC/", "MacOSX/"};

  // The platform is fixed to the first array entry, so reordering CreateFolderArray moves all five
  // folders below at once.
  static std::string SceneCreateFolder() { return CreateFolderArray[0]; }
  static std::string PublishAssetsDir() { return UpdateServerAssetsFilePath + SceneCreateFolder(); }
  static std::string PublishAppDir() { return UpdateServerAppFilePath + SceneCreateFolder(); }
  static std::string NativeProjectDir() { return NativeProjectFilePath + SceneCreateFolder(); }
  static std::string RecordProjectDir() { return VersionRecordFilePath + SceneCreateFolder(); }
  static std::string TableRecordProjectDir() { return TableRecordFilePath + SceneCreateFolder(); }
};

}  // namespace sprout
