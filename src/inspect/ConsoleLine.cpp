#include "inspect/ConsoleLine.h"

#include "lua/Errors.h"
#include "lua/State.h"

namespace sprout::inspect {

namespace {

using Clock = std::chrono::steady_clock;

// One line runs at a time, on the main thread.
Clock::time_point deadline;
long long limitMilliseconds = 0;

void StopAtDeadline(lua_State *L, lua_Debug *) {
  if (Clock::now() > deadline)
    luaL_error(L, "console line stopped after %d ms", int(limitMilliseconds));
}

// Compiles `line`. An expression is preferred: it runs as the argument of a
// function that counts its values, so trailing nils show and an error inside
// keeps the line in its traceback (a tail call would drop it). `counted` tells
// which form compiled.
bool Compile(lua_State *L, const std::string &line, bool &counted,
             std::string &error) {
  std::string expression =
      "local function count(...) return select('#', ...), ... end return "
      "count(" +
      line + "\n)";
  counted = true;
  if (luaL_loadbuffer(L, expression.data(), expression.size(), "=console") == 0)
    return true;
  lua_pop(L, 1);
  counted = false;
  if (luaL_loadbuffer(L, line.data(), line.size(), "=console") == 0)
    return true;
  error = lua_tostring(L, -1);
  lua_pop(L, 1);
  return false;
}

std::string Text(lua_State *L, int index) {
  lua_getglobal(L, "tostring");
  lua_pushvalue(L, index);
  if (lua_pcall(L, 1, 1, 0) != 0 || !lua_isstring(L, -1)) {
    lua_pop(L, 1);
    return std::string("<") + luaL_typename(L, index) + ">";
  }
  std::string text = lua_tostring(L, -1);
  lua_pop(L, 1);
  return text;
}

// Whether the JIT compiler is on (scripts may turn it off themselves).
bool JitOn(lua_State *L) {
  lua_getglobal(L, "jit");
  bool on = false;
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "status");
    on = lua_isfunction(L, -1) && lua_pcall(L, 0, 1, 0) == 0 &&
         lua_toboolean(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return on;
}

} // namespace

ConsoleResult RunConsoleLine(lua::State &state, const std::string &line,
                             std::chrono::milliseconds limit) {
  lua_State *L = state.L();
  int top = lua_gettop(L);
  ConsoleResult result;
  bool counted = false;
  if (!Compile(L, line, counted, result.text))
    return result;
  deadline = Clock::now() + limit;
  limitMilliseconds = limit.count();
  // Compiled code never calls the hook: the line runs interpreted, and without
  // the traces made so far, so that a loop anywhere in it can be stopped.
  bool jitOn = JitOn(L);
  if (jitOn) {
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
  }
  lua_sethook(L, StopAtDeadline, LUA_MASKCOUNT, 1000);
  {
    lua::State::CallScope scope(&state);
    result.ok = lua::ProtectedCall(L, 0, LUA_MULTRET, &result.text);
  }
  lua_sethook(L, nullptr, 0, 0);
  if (jitOn)
    luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON);
  if (result.ok) {
    int first = counted ? top + 2 : top + 1;
    int last =
        counted ? first + int(lua_tointeger(L, top + 1)) - 1 : lua_gettop(L);
    for (int i = first; i <= last; ++i)
      result.text += (i > first ? "\t" : "") + Text(L, i);
    if (last < first)
      result.text = "(no value)";
  }
  lua_settop(L, top);
  return result;
}

} // namespace sprout::inspect
