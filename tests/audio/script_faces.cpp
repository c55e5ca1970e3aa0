#include "audio/audio_lua.h"
#include "ui/UiFaces.h"

// Every Lua manager this folder's tests open shows these faces.
static const bool kFacesAdded = [] {
  sprout::testing::AddUiFaces();
  sprout::lua::AddScriptFace("audio", sprout::RegisterAudioLua);
  return true;
}();
