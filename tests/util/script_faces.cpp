#include "ui/UiFaces.h"
#include "util/util_lua.h"

// Every Lua manager this folder's tests open shows these faces.
static const bool kFacesAdded = [] {
  sprout::testing::AddUiFaces();
  sprout::lua::AddScriptFace("util", sprout::RegisterUtilLua);
  return true;
}();
