/*
 * Sets up and closes a Lua machine, runs scripts in it and reports its memory use. The constructor
 * stores the State's own address in the registry, where From finds it again. DoFile and DoString
 * first compile a chunk onto the stack, then run it through ProtectedCall.
 */
#include "lua/State.h"

#include "lua/Errors.h"

namespace sprout::lua {

static const char* const kStateKey = "sprout.state";

State::State() : L_(luaL_newstate()), alive_(std::make_shared<int>(0)) {
  if (!L_) throw std::bad_alloc();
  lua_pushlightuserdata(L_, this);
  lua_setfield(L_, LUA_REGISTRYINDEX, kStateKey);
  lua_pushcfunction(L_, TracebackHandler);
  tracebackRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);
}

State::~State() {
  // References outliving the machine must see it gone before lua_close runs finalizers.
  alive_.reset();
  lua_close(L_);
}

State* State::From(lua_State* L) {
  // Coroutines share their machine's registry, so any of them works here; a missing key reads as
  // nil and gives null.
  lua_getfield(L, LUA_REGISTRYINDEX, kStateKey);
  auto* state = static_cast<State*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return state;
}

void State::OpenStandardLibraries() {
  luaL_openlibs(L_);
  ScriptLoader::Install(L_);
}

bool State::DoFile(const std::string& name) {
  std::string error;
  if (!loader_.Load(L_, name, &error)) {
    ReportScriptError("DoFile", error);
    return false;
  }
  return ProtectedCall(L_, 0, 0, "DoFile");
}

bool State::DoString(const std::string& source, const std::string& chunkName) {
  // The "=" makes Lua show the chunk name as given in messages.
  if (luaL_loadbuffer(L_, source.data(), source.size(), ("=" + chunkName).c_str()) != 0) {
    ReportScriptError("DoString", lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "cannot compile chunk");
    lua_pop(L_, 1);
    return false;
  }
  return ProtectedCall(L_, 0, 0, "DoString");
}

void State::CollectGarbage() { lua_gc(L_, LUA_GCCOLLECT, 0); }

double State::MemoryKilobytes() const {
  // LUA_GCCOUNTB is the remainder in bytes: 2 and 512 make 2.5.
  return lua_gc(L_, LUA_GCCOUNT, 0) + lua_gc(L_, LUA_GCCOUNTB, 0) / 1024.0;
}

int State::ReferenceCount() const {
  // luaL_ref keeps its free list in slot 0; every other positive integer key is a live reference.
  int count = 0;
  lua_pushnil(L_);
  while (lua_next(L_, LUA_REGISTRYINDEX) != 0) {
    // Freed slots hold the number of the next free slot, so numeric values are skipped. The
    // traceback handler's own slot is counted.
    if (lua_type(L_, -2) == LUA_TNUMBER && lua_tonumber(L_, -2) > 0 && lua_type(L_, -1) != LUA_TNUMBER) ++count;
    lua_pop(L_, 1);
  }
  return count;
}

}  // namespace sprout::lua
