#pragma once

#include "engine/Component.h"
#include "lua/Lua.h"

namespace sprout::lua {

// Script routines: Lua functions that wait across frames, run as engine routines on one runner
// component (they stop with it). From a script:
//
//   local r = Routine.Start(function(a, b)
//     Routine.NextFrame()             -- resume next frame
//     Routine.Seconds(0.5)            -- after half a second of scaled time
//     Routine.Until(function() return ready end)  -- once the condition holds (checked per frame)
//     Routine.EndOfFrame()            -- at the end of this frame
//   end, 1, 2)
//   r:Stop(); print(r.done)
//
// A plain coroutine.yield() inside a routine waits one frame. An error inside a routine ends it
// and is logged with the routine's own traceback.
class ScriptRoutines {
 public:
  // Registers `Routine` (and its handle class) and makes `runner` the component that runs them.
  static void Install(lua_State* L, engine::Component* runner);
};

}  // namespace sprout::lua
