#include "scripting/ScriptingFaces.h"
#include "sdk/sdk_lua.h"

// Every Lua manager this folder's tests open shows these faces.
static const bool kFacesAdded = [] {
  sprout::testing::AddScriptingFaces();
  sprout::lua::AddScriptFace("sdk", sprout::RegisterSdkLua);
  return true;
}();
