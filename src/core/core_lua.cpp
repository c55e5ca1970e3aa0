/*
 * Publishes the core enums, ResourcesUtil and GameInfo to Lua under fixed names. RegisterCoreLua
 * runs the three steps on one Lua state; the GameInfo step also registers its shared singleton.
 * Scripts find members by the quoted names, so a C++ member can be renamed on its own, while a
 * changed string breaks the scripts that use it.
 */
#include "core/core_lua.h"
#include "core/GameInfo.h"
#include "core/ResourcesUtil.h"
#include "lua/Class.h"

namespace sprout {

namespace {

void RegisterEnums(lua_State* L) {
  // The names are listed by hand, apart from the enum itself, so a new enumerator reaches scripts
  // only once it is added here too.
  lua::Enum<EAddressType>(L, "EAddressType")
      .Value("LocalServer", EAddressType::LocalServer)
      .Value("ExternalServer", EAddressType::ExternalServer)
      .Value("OneTestServer", EAddressType::OneTestServer)
      .Value("TwoTestServer", EAddressType::TwoTestServer)
      .Value("ThreeTestServer", EAddressType::ThreeTestServer)
      .Value("FourTestServer", EAddressType::FourTestServer)
      .Value("EightTestServer", EAddressType::EightTestServer);
  lua::Enum<EProjectType>(L, "EProjectType").Value("Develop", EProjectType::Develop).Value("Release", EProjectType::Release);
  lua::Enum<ESDKType>(L, "ESDKType").Value("None", ESDKType::None).Value("Tarvo", ESDKType::Tarvo);
}

void RegisterResourcesUtil(lua_State* L) {
  using R = ResourcesUtil;
  // BackstageServerUrl, SERVER_RES_VERSION and InitEndpoints are left out of this table. A script
  // that calls InitResourcesPath still changes SERVER_RES_VERSION, together with SERVER_RES_URL.
  lua::Class<R>(L, "ResourcesUtil")
      .StaticMethod("Init", &R::Init)
      .StaticMethod("InitResourcesPath", &R::InitResourcesPath)
      .StaticField("STREAMING_ASSETS_URL", &R::STREAMING_ASSETS_URL)
      .StaticField("SERVER_RES_URL", &R::SERVER_RES_URL)
      .StaticField("LOCAL_RES_PATH", &R::LOCAL_RES_PATH)
      .StaticField("ReportServerUrl", &R::ReportServerUrl)
      .StaticField("LoginServerUrl", &R::LoginServerUrl)
      .StaticField("PayOrderUrl", &R::PayOrderUrl)
      .StaticField("GiftServerUrl", &R::GiftServerUrl)
      .StaticField("extra", &R::extra)
      .StaticField("ServerXmlFileName", &R::ServerXmlFileName)
      .StaticField("CacheXmlFileName", &R::CacheXmlFileName)
      .StaticField("CacheServerVersion", &R::CacheServerVersion)
      .StaticField("hotfixServerVersion", &R::hotfixServerVersion)
      .StaticField("zipBundleVersion", &R::zipBundleVersion)
      .StaticField("ZiploadVersion", &R::ZiploadVersion)
      .StaticField("zipBundleList", &R::zipBundleList)
      .StaticField("DependenciesFileName", &R::DependenciesFileName)
      .StaticField("LuaZipName", &R::LuaZipName)
      .StaticField("CacheLuaVersion", &R::CacheLuaVersion)
      .StaticField("ServerAppInfoUrl", &R::ServerAppInfoUrl);
}

void RegisterGameInfo(lua_State* L) {
  using G = GameInfo;
  // A Property with one function has no setter: CHANNEL, SDKTYPE, isAdPlus, APKCode and
  // NetworkStatus are worked out by a call. Assigning BuildVersion runs SetBuildVersion, so it
  // also writes the stored settings, while EDITOR and PLATFORM are bare fields. CHANNEL gives a
  // plain number such as 10, not an EAddressType.
  lua::Class<G>(L, "GameInfo")
      .Method("Init", &G::Init)
      .Method("OnClear", &G::OnClear)
      .ReadOnly("SaveVersion_Key", &G::SaveVersion_Key)
      .ReadOnly("GameAes_Key", &G::GameAes_Key)
      .ReadOnly("GameCompany_Key", &G::GameCompany_Key)
      .Property("CHANNEL", &G::CHANNEL)
      .Property("SDKTYPE", &G::SDKTYPE)
      .Property("isAdPlus", &G::isAdPlus)
      .Property("APKCode", &G::APKCode)
      .Property("NetworkStatus", &G::NetworkStatus)
      .Field("EDITOR", &G::EDITOR)
      .Field("PLATFORM", &G::PLATFORM)
      .Property("BuildVersion", &G::BuildVersion, &G::SetBuildVersion)
      .Property("ReportState", &G::ReportState, &G::SetReportState)
      .Property("Notice", &G::Notice, &G::SetNotice)
      .Property("UserId", &G::UserId, &G::SetUserId)
      .Property("UserName", &G::UserName, &G::SetUserName)
      .Property("isPolicy", &G::isPolicy, &G::SetisPolicy);
  lua::RegisterSingleton<G>(L, "Singleton_GameInfo");
}

}  // namespace

void RegisterCoreLua(lua_State* L) {
  RegisterEnums(L);
  RegisterResourcesUtil(L);
  RegisterGameInfo(L);
}

}  // namespace sprout
