/*
 * Runs Lua functions as coroutines driven by engine routines. Start moves the function and its
 * arguments to a new Lua thread and hands Drive to the runner component. Drive resumes the thread,
 * reads what it yielded, awaits the matching engine wait and loops until the function returns or
 * fails. The Routine wait functions only yield a marked request, so they have to be called from
 * inside a coroutine.
 */
#include "lua/ScriptRoutines.h"

#include <string>

#include "engine/Routine.h"
#include "lua/Class.h"
#include "lua/State.h"

namespace sprout::lua {

namespace {

const char* const kRunnerKey = "sprout.routine.runner";
const char* const kWait = "sprout.routine.wait";

enum class Wait { NextFrame, EndOfFrame, Seconds, Until };

// Yields (marker, kind[, argument]) so the driver can tell a routine wait from a plain yield.
int YieldWait(lua_State* L, Wait kind, bool withArgument) {
  // Cuts extra arguments and fills a missing one with nil, so the positions below are fixed.
  lua_settop(L, withArgument ? 1 : 0);
  lua_pushstring(L, kWait);
  lua_pushnumber(L, int(kind));
  if (withArgument) {
    // Turns (argument, marker, kind) into (marker, kind, argument), the order Drive reads.
    lua_pushvalue(L, 1);
    lua_remove(L, 1);
  }
  return lua_yield(L, withArgument ? 3 : 2);
}

bool ConditionHolds(const Function& condition) { return condition.Call("Routine.Until").Truthy(); }

// The reference is taken by value, so it lives in the routine's frame and keeps the Lua thread
// from being collected between waits.
engine::Routine Drive(Ref thread, int initialArguments) {
  int arguments = initialArguments;
  for (;;) {
    // Asked again on each pass, because the machine may close while the routine is suspended.
    lua_State* main = thread.MainThread();
    if (!main) co_return;  // the machine closed
    thread.Push(main);
    lua_State* co = lua_tothread(main, -1);
    lua_pop(main, 1);
    int status;
    {
      State::CallScope scope(main);
      status = lua_resume(co, arguments);
    }
    // Only the first resume passes the caller's arguments; later ones pass none, so the wait
    // functions return nothing to the script.
    arguments = 0;
    if (status == 0) co_return;
    if (status != LUA_YIELD) {
      const char* message = lua_tostring(co, -1);
      // Reads the failed thread's stack but puts the text on the main one, from where it is
      // reported and popped.
      luaL_traceback(main, co, message ? message : "routine failed", 0);
      ReportScriptError("Routine", lua_tostring(main, -1));
      lua_pop(main, 1);
      co_return;
    }
    // The default covers plain yields, with or without values, and also an Until whose argument is
    // not a function.
    Wait kind = Wait::NextFrame;
    float seconds = 0;
    Function condition;
    int results = lua_gettop(co);
    if (results >= 2 && lua_type(co, 1) == LUA_TSTRING && std::string(lua_tostring(co, 1)) == kWait) {
      kind = static_cast<Wait>(int(lua_tonumber(co, 2)));
      if (kind == Wait::Seconds) seconds = float(lua_tonumber(co, 3));
      if (kind == Wait::Until && lua_isfunction(co, 3)) condition = Function(Ref::FromStack(co, 3));
    }
    // Clears the yielded values before the next resume. The kind and seconds are already copied,
    // and the condition holds its own reference.
    lua_settop(co, 0);
    // Named awaitables: g++ 12 mishandles temporaries awaited inside branches.
    if (kind == Wait::EndOfFrame) {
      engine::EndOfFrame endOfFrame;
      co_await endOfFrame;
    } else if (kind == Wait::Seconds) {
      engine::WaitSeconds wait{seconds};
      co_await wait;
    } else if (kind == Wait::Until && condition) {
      engine::WaitUntil until{[condition] { return ConditionHolds(condition); }};
      co_await until;
    } else {
      engine::NextFrame next;
      co_await next;
    }
  }
}

// The registry holds the component's id, not a pointer, so a runner that no longer exists is
// looked up as null instead of being a dangling address.
engine::Component* Runner(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kRunnerKey);
  auto id = uint64_t(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return id ? dynamic_cast<engine::Component*>(engine::Object::FindById(id)) : nullptr;
}

int Start(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  engine::Component* runner = Runner(L);
  if (!runner) return luaL_error(L, "Routine.Start: no component runs script routines");
  // For Routine.Start(f, 1, 2) the top is 3, giving 2 arguments.
  int arguments = lua_gettop(L) - 1;
  lua_State* co = lua_newthread(L);
  // Referenced before the pop, which would otherwise leave the new thread open to collection.
  Ref thread = Ref::FromStack(L, -1);
  lua_pop(L, 1);
  // Moves the function along with its arguments, three values in that example, since the first
  // lua_resume expects the function beneath them.
  lua_xmove(L, co, arguments + 1);
  engine::RoutineHandle handle = runner->StartRoutine(Drive(std::move(thread), arguments));
  Push(L, handle);
  return 1;
}

}  // namespace

void ScriptRoutines::Install(lua_State* L, engine::Component* runner) {
  // Without a runner the id is 0, which Runner reads as none, so Start raises an error.
  lua_pushnumber(L, runner ? lua_Number(runner->Id()) : 0);
  lua_setfield(L, LUA_REGISTRYINDEX, kRunnerKey);
  Class<engine::RoutineHandle>(L, "RoutineHandle")
      .Method("Stop", &engine::RoutineHandle::Stop)
      .Property("done", &engine::RoutineHandle::Done);
  const luaL_Reg functions[] = {
      {"Start", Start},
      {"NextFrame", [](lua_State* S) { return YieldWait(S, Wait::NextFrame, false); }},
      {"EndOfFrame", [](lua_State* S) { return YieldWait(S, Wait::EndOfFrame, false); }},
      {"Seconds", [](lua_State* S) { return YieldWait(S, Wait::Seconds, true); }},
      {"Until", [](lua_State* S) { return YieldWait(S, Wait::Until, true); }},
      {nullptr, nullptr},
  };
  lua_newtable(L);
  for (const luaL_Reg* f = functions; f->name; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setfield(L, -2, f->name);
  }
  PushFunction(L, "Routine.Stop", [](engine::RoutineHandle* handle) {
    if (handle) handle->Stop();
  });
  lua_setfield(L, -2, "Stop");
  lua_setfield(L, LUA_GLOBALSINDEX, "Routine");
}

}  // namespace sprout::lua
