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
      {"core", RegisterCoreLua},
      {"diagnostics", RegisterDiagnosticsLua},
      {"hotupdate", RegisterHotupdateLua},
      {"resources", RegisterResourcesLua},
      {"net", RegisterNetLua},
      {"scripting", RegisterScriptingLua},
      {"sdk", RegisterSdkLua},
      {"util", RegisterUtilLua},
      {"ui", RegisterUiLua},
      {"ui events", RegisterUiEventsLua},
      {"gameplay", RegisterGameplayLua},
      {"audio", RegisterAudioLua},
  };
  for (const Hook& hook : hooks) {
    // Protected, so a Lua error raised while registering (out of memory, say) is logged like a
    // C++ one instead of ending the process.
    struct Call {
      const Hook* hook;
      std::string error;
    } call{&hook, {}};
    int top = lua_gettop(L);
    int status = lua_cpcall(
        L,
        [](lua_State* S) -> int {
          auto* c = static_cast<Call*>(lua_touserdata(S, 1));
          try {
            c->hook->run(S);
          } catch (const std::exception& e) {
            c->error = e.what();
          }
          return 0;
        },
        &call);
    if (status != 0) call.error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "Lua error";
    lua_settop(L, top);
    if (!call.error.empty())
      lua::Log(engine::LogLevel::Error, std::string("registering the ") + hook.subsystem + " classes failed: " + call.error);
  }
}

}  // namespace sprout
