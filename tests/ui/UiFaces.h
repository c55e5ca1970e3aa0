#pragma once

#include "resources/resources_lua.h"
#include "scripting/ScriptingFaces.h"
#include "ui/ui_lua.h"

namespace sprout::testing {

// The faces up to the UI's floor.
inline void AddUiFaces() {
  AddScriptingFaces();
  lua::AddScriptFace("resources", RegisterResourcesLua);
  lua::AddScriptFace("ui", RegisterUiLua);
}

}  // namespace sprout::testing
