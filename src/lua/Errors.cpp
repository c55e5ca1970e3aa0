/*
 * Runs Lua functions under protection and turns their failures into text or log entries. The
 * ProtectedCall overloads share Call, which places a message handler under the function, so the
 * traceback is taken before the stack unwinds. The overloads with a context pass the text on to
 * ReportScriptError.
 */
#include "lua/Errors.h"

#include "lua/State.h"

#include "engine/Log.h"

namespace sprout::lua {

int TracebackHandler(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (!message) {
    // An error object that describes itself is returned as its own text, without a traceback.
    if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING) return 1;
    message = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
  }
  luaL_traceback(L, L, message, 1);
  return 1;
}

// The handler is made once per machine: pushing a fresh C function on every call would allocate.
static void PushTracebackHandler(lua_State* L) {
  // Only the address matters: it is a registry key that no other code can hit by accident.
  static const char key = 0;
  lua_pushlightuserdata(L, const_cast<char*>(&key));
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_isfunction(L, -1)) return;
  lua_pop(L, 1);
  lua_pushcfunction(L, TracebackHandler);
  lua_pushlightuserdata(L, const_cast<char*>(&key));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

static bool Call(lua_State* L, int nargs, int nresults, std::string* errorText, int handlerRef = LUA_NOREF) {
  // The function's index, which the handler takes over. With a function and two arguments as the
  // only entries, base is 1 and the function moves to 2.
  int base = lua_gettop(L) - nargs;
  // LUA_NOREF and LUA_REFNIL are negative, so both fall back to the shared handler.
  if (handlerRef > 0) lua_rawgeti(L, LUA_REGISTRYINDEX, handlerRef);
  else PushTracebackHandler(L);
  lua_insert(L, base);
  int status;
  {
    State::CallScope scope(L);
    status = lua_pcall(L, nargs, nresults, base);
  }
  if (status != 0) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    if (errorText) *errorText = text ? std::string(text, length) : "(error without message)";
    // Cuts the handler and the error value away, leaving the stack as it was before the function
    // was pushed.
    lua_settop(L, base - 1);
    return false;
  }
  // Removing the handler shifts the results down, so the first one lands where the function was.
  lua_remove(L, base);
  return true;
}

bool ProtectedCall(lua_State* L, int nargs, int nresults, std::string* errorText) {
  return Call(L, nargs, nresults, errorText);
}

bool ProtectedCall(lua_State* L, int nargs, int nresults, std::string_view context) {
  std::string error;
  if (Call(L, nargs, nresults, &error)) return true;
  ReportScriptError(context, error);
  return false;
}

bool ProtectedCall(lua_State* L, int handlerRef, int nargs, int nresults, std::string_view context) {
  std::string error;
  if (Call(L, nargs, nresults, &error, handlerRef)) return true;
  ReportScriptError(context, error);
  return false;
}

void ReportScriptError(std::string_view context, std::string_view errorText) {
  // The traceback goes to the stack-trace slot so the exception capture files it beside the line.
  auto split = errorText.find("\nstack traceback:");
  // Without a traceback split is npos, and the whole text becomes the message.
  std::string_view message = errorText.substr(0, split);
  std::string_view stack = split == std::string_view::npos ? std::string_view{} : errorText.substr(split + 1);
  std::string line = context.empty() ? std::string(message) : std::string(context) + ": " + std::string(message);
  engine::LogError(line, stack);
}

void PushScriptWhere(lua_State* L) {
  lua_Debug ar;
  for (int level = 1; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "Sl", &ar);
    // C functions report -1 as their line, so the walk goes on to the caller.
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
  }
  lua_pushliteral(L, "");
}

std::string TypeNameAt(lua_State* L, int index) {
  if (luaL_getmetafield(L, index, "__name")) {
    // Copied before the pop, since Lua may free the string once it is off the stack.
    std::string name = lua_tostring(L, -1) ? lua_tostring(L, -1) : "userdata";
    lua_pop(L, 1);
    return name;
  }
  return luaL_typename(L, index);
}

}  // namespace sprout::lua
