#include "boot/ClientWiring.h"

#include "audio/audio_lua.h"
#include "boot/boot_lua.h"
#include "core/GameInfo.h"
#include "core/ResourcesUtil.h"
#include "core/core_lua.h"
#include "diagnostics/GameExeption.h"
#include "diagnostics/diagnostics_lua.h"
#include "gameplay/gameplay_lua.h"
#include "hotupdate/hotupdate_lua.h"
#include "lua/ScriptFaces.h"
#include "net/net_lua.h"
#include "overlay/overlay_lua.h"
#include "resources/resources_lua.h"
#include "scripting/scripting_lua.h"
#include "sdk/sdk_lua.h"
#include "ui/ui_lua.h"
#include "util/util_lua.h"

namespace sprout {

namespace {

GameExeption::GameFacts ReportedFacts() {
  const GameInfo& info = GameInfo::Single();
  GameExeption::GameFacts facts;
  facts.editor = info.EDITOR;
  facts.reportState = info.mReportState;
  facts.channel = info.CHANNEL();
  facts.userId = info.userId;
  facts.userName = info.userName;
  facts.apkId = info.strVersion;
  facts.reportUrl = ResourcesUtil::ReportServerUrl;
  return facts;
}

}  // namespace

void WireClient() {
  // Lower floors first: a class's base is registered before it.
  lua::AddScriptFace("diagnostics", RegisterDiagnosticsLua);
  lua::AddScriptFace("core", RegisterCoreLua);
  lua::AddScriptFace("hotupdate", RegisterHotupdateLua);
  lua::AddScriptFace("resources", RegisterResourcesLua);
  lua::AddScriptFace("scripting", RegisterScriptingLua);
  lua::AddScriptFace("net", RegisterNetLua);
  lua::AddScriptFace("sdk", RegisterSdkLua);
  lua::AddScriptFace("ui", RegisterUiLua);
  lua::AddScriptFace("util", RegisterUtilLua);
  lua::AddScriptFace("audio", RegisterAudioLua);
  lua::AddScriptFace("gameplay", RegisterGameplayLua);
  lua::AddScriptFace("overlay", RegisterOverlayLua);
  lua::AddScriptFace("boot", RegisterBootLua);
  GameExeption::SetGameFacts(ReportedFacts);
}

}  // namespace sprout
