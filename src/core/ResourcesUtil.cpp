/*
 * Builds the client's folder and address bases by plain joining, so each folder base ends in "/"
 * and a file name can follow directly; the endpoints are complete addresses.
 */
#include "core/ResourcesUtil.h"

#include "core/ContentUrl.h"
#include "engine/AppPaths.h"
#include "engine/Device.h"

namespace sprout {

void ResourcesUtil::Init() {
  STREAMING_ASSETS_URL = engine::AppPaths::streamingAssetsFolder + "/";
  LOCAL_RES_PATH = engine::AppPaths::dataFolder + "/";
}

void ResourcesUtil::InitEndpoints(const std::string& serviceBase) {
  BackstageServerUrl = serviceBase + BackstagePath;
  ReportServerUrl = serviceBase + ReportPath;
  LoginServerUrl = serviceBase + LoginPath;
  PayOrderUrl = serviceBase + PayOrderPath;
  GiftServerUrl = serviceBase + GiftPath;
}

std::string ResourcesUtil::PlatformFolder() {
  switch (engine::Device::Instance().GetPlatform()) {
    case engine::Platform::WindowsPlayer: return "pc/";
    case engine::Platform::IPhonePlayer: return "ios/";
    default: return "android/";
  }
}

void ResourcesUtil::InitResourcesPath(const std::string& currUseServerUrl, const std::string& version) {
  // The server base must already end in "/". On Android, version "1.2 b" gives the base plus
  // "android/1.2%20b/", while SERVER_RES_VERSION keeps the unescaped text.
  SERVER_RES_URL = currUseServerUrl + PlatformFolder() + EncodeContentPath(version) + "/";
  SERVER_RES_VERSION = version;
}

}  // namespace sprout
