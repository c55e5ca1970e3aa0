#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "lua/Lua.h"

namespace sprout::lua {

// Raised by value conversion inside bound functions; the trampoline turns it into a Lua error
// that points at the calling script line.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Message handler for lua_pcall: the error text followed by the stack traceback.
int TracebackHandler(lua_State* L);

// Calls the function below `nargs` arguments with TracebackHandler. On success the results are
// left on the stack; on failure nothing is left, the error is logged with its traceback under
// `context` and false is returned. Never raises.
bool ProtectedCall(lua_State* L, int nargs, int nresults, std::string_view context);

// Like ProtectedCall but hands the error text (message and traceback) back instead of logging it.
bool ProtectedCall(lua_State* L, int nargs, int nresults, std::string* errorText);

// The same with the handler taken from registry slot `handlerRef` (State::TracebackRef), which
// spares a lookup on hot paths.
bool ProtectedCall(lua_State* L, int handlerRef, int nargs, int nresults, std::string_view context);

// Writes a script error (message, then its traceback) to the engine log at error level.
void ReportScriptError(std::string_view context, std::string_view errorText);

// Pushes where the nearest script frame stands ("Main.lua:12: "), skipping C frames such as the
// metamethods that forward to getters and setters; "" when no script is running.
void PushScriptWhere(lua_State* L);

// Lua's name for the type of the value at `index` ("number", "Node", ...).
std::string TypeNameAt(lua_State* L, int index);

}  // namespace sprout::lua
