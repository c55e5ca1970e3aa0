#include "overlay/overlay_lua.h"
#include "sdk/sdk_lua.h"
#include "ui/UiFaces.h"

// Every Lua manager this folder's tests open shows these faces.
static const bool kFacesAdded = [] {
  sprout::testing::AddUiFaces();
  sprout::lua::AddScriptFace("sdk", sprout::RegisterSdkLua);
  sprout::lua::AddScriptFace("overlay", sprout::RegisterOverlayLua);
  return true;
}();
