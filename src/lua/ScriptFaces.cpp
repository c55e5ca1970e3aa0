/*
 * Keeps one process-wide, ordered list of registration hooks and runs it on a given machine,
 * turning a hook's failure into a log line.
 */
#include "lua/ScriptFaces.h"

#include <exception>
#include <string>
#include <vector>

#include "lua/LuaLog.h"

namespace sprout::lua {

namespace {

struct NamedFace {
  std::string subsystem;
  ScriptFace face;
};

std::vector<NamedFace>& Faces() {
  // Built on first use with the engine's entry already in it, so AddScriptFace can only append
  // after that one.
  static std::vector<NamedFace> faces{{"engine", RegisterEngineLua}};
  return faces;
}

// Protected, so a Lua error raised while registering (out of memory, say) is logged like a C++ one
// instead of ending the process.
void RunFace(lua_State* L, const NamedFace& face) {
  struct Call {
    ScriptFace face;
    std::string error;
  } call{face.face, {}};
  const int top = lua_gettop(L);
  const int status = lua_cpcall(
      L,
      [](lua_State* S) -> int {
        auto* c = static_cast<Call*>(lua_touserdata(S, 1));
        try {
          c->face(S);
        } catch (const std::exception& e) {
          // The text leaves through the Call struct, so the exception does not unwind through
          // lua_cpcall.
          c->error = e.what();
        }
        return 0;
      },
      &call);
  // A raised Lua value need not be a string, and lua_tostring then gives null; the text is copied
  // before lua_settop drops it.
  if (status != 0) call.error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "Lua error";
  lua_settop(L, top);
  if (!call.error.empty())
    Log(engine::LogLevel::Error, "registering the " + face.subsystem + " classes failed: " + call.error);
}

}  // namespace

void AddScriptFace(const char* subsystem, ScriptFace face) {
  for (const NamedFace& known : Faces())
    if (known.subsystem == subsystem) return;
  Faces().push_back({subsystem, face});
}

void RegisterScriptFaces(lua_State* L) {
  for (const NamedFace& face : Faces()) RunFace(L, face);
}

}  // namespace sprout::lua
