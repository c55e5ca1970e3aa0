#include "scripting/FrameworkBindings.h"

#include <exception>
#include <string>

#include "lua/LuaLog.h"
#include "lua/Registration.h"
#include "ui/events/EventsRegistration.h"

namespace sprout {

void RegisterFrameworkClasses(lua_State* L) {
  struct Hook {
    const char* subsystem;
    void (*run)(lua_State*);
  };
  // Base classes first: the engine's, then the framework's in dependency order. A subsystem
  // adds its line here once its hook exists.
  const Hook hooks[] = {
      {"engine", lua::RegisterEngineLua},
      {"scripting", RegisterScriptingLua},
      {"sdk", RegisterSdkLua},
      {"util", RegisterUtilLua},
      {"ui", RegisterUiLua},
      {"ui events", RegisterUiEventsLua},
  };
  for (const Hook& hook : hooks) {
    int top = lua_gettop(L);
    try {
      hook.run(L);
    } catch (const std::exception& e) {
      lua::Log(engine::LogLevel::Error, std::string("registering the ") + hook.subsystem + " classes failed: " + e.what());
    }
    lua_settop(L, top);
  }
}

}  // namespace sprout
