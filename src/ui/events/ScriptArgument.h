#pragma once

#include "engine/ui/PointerEventData.h"
#include "lua/Value.h"

namespace sprout {

// The pointer event data as a script value for the listeners of a Game.UIEvent: a copy owned by
// the Lua machine, or nil while there is no machine to hold it.
lua::Value ScriptArgument(const engine::PointerEventData& eventData);

}  // namespace sprout
