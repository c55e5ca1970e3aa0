#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/LuaHost.h"
#include "engine/Component.h"
#include "lua/Errors.h"
#include "lua/LuaLoop.h"
#include "lua/Stack.h"
#include "lua/State.h"
#include "scripting/ScriptReloader.h"

namespace sprout {

// Hosts the client's one Lua machine. Creating the component builds the machine, opens the
// native modules and registers the framework classes; InitStart runs "Main.lua" and starts the
// frame beat. Every framework-to-script call by function name goes through CallFunction.
// Main thread only.
class LuaManager : public engine::Component, public LuaHost {
 public:
  static constexpr size_t kMaxArguments = 9;

  LuaManager();
  ~LuaManager() override;

  // The live manager, or null before the first one is created and once it is destroyed.
  static LuaManager* Instance();

  lua::State* GetLuaState() const { return lua.get(); }
  void InitStart() override;
  bool DoFile(const std::string& filename);
  bool DoString(const std::string& chunk);

  // Calls the global function `funcName` with 0 to 9 arguments and returns its first result
  // (nil when the function is missing, fails or returns nothing; a failure is logged with its
  // traceback). With 10 or more arguments nothing is called.
  template <typename... A>
  lua::Value CallFunction(const char* funcName, const A&... args) {
    static_assert(sizeof...(A) <= kMaxArguments, "CallFunction takes at most nine arguments");
    int base = 0;
    if (!BeginCall(funcName, base)) return {};
    lua_State* L = lua->L();
    try {
      (lua::Push(L, args), ...);
    } catch (const std::exception& e) {
      lua_settop(L, base);
      lua::ReportScriptError(funcName, e.what());
      return {};
    }
    return FinishCall(funcName, base, int(sizeof...(A)));
  }
  template <typename... A>
  lua::Value CallFunction(const std::string& funcName, const A&... args) {
    return CallFunction(funcName.c_str(), args...);
  }
  // The arguments as one array (the form scripts and events use); more than nine calls nothing.
  lua::Value CallFunction(const char* funcName, const std::vector<lua::Value>& args);
  lua::Value CallFunction(const std::string& funcName, const std::vector<lua::Value>& args) {
    return CallFunction(funcName.c_str(), args);
  }
  // Main's calls by name (life events, back key).
  void CallFunction(const std::string& name, const std::vector<LuaHost::Argument>& args) override;

  double UsedTotal();
  void LuaGC() override;
  // From inside a call into the machine (a script closing it) the close waits until that call
  // has returned, and calls by name do nothing meanwhile.
  void Close() override;

  // Appends a dated record to the data folder's file `fileName` ("/vk_exception.bytes"),
  // deleting the file first when it has grown past 10240 bytes.
  static void CreateExceptionFile(const std::string& fileName, const std::string& errorStr);

  void OnDestroy() override;

  // Lets Main add a LuaManager at the hand-over; called once at start-up.
  static void InstallAsLuaHost();

 private:
  void OpenLibs();
  void WatchScripts(const std::string& folder);
  void StartMain();
  void CloseNow();
  // Closes at the end of a frame in which no call into the machine is under way.
  static void CloseWhenReturned(engine::Ref<LuaManager> self);
  void Dispose();
  // Pushes the traceback handler and the global value `name`; false when the machine cannot be
  // used from here. `base` is the stack top to return to. Inline: this is the per-call path.
  bool BeginCall(const char* name, int& base) {
    if (!lua || closing_ || std::this_thread::get_id() != owner_) return Refuse(name);
    lua_State* L = lua->L();
    base = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, lua->TracebackRef());
    // No type test here: a missing function fails the call, and Failed tells the two apart.
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    return true;
  }
  // Calls what BeginCall pushed plus `arguments` values; returns the first result.
  lua::Value FinishCall(const char* name, int base, int arguments) {
    lua_State* L = lua->L();
    int status;
    {
      lua::State::CallScope scope(lua.get());
      status = lua_pcall(L, arguments, 1, base + 1);
    }
    if (status != 0) return Failed(name, base);
    lua::Value result = lua_type(L, -1) == LUA_TNUMBER ? lua::Value(double(lua_tonumber(L, -1)))
                                                        : lua::Value::FromStack(L, -1);
    lua_settop(L, base);
    return result;
  }
  bool Refuse(const char* name) const;
  lua::Value Failed(const char* name, int base);

  std::unique_ptr<lua::State> lua;
  // The machine belongs to the (main) thread that made it.
  std::thread::id owner_ = std::this_thread::get_id();
  engine::Ref<lua::LuaLoop> loop;
  std::unique_ptr<ScriptReloader> reloader_;
  bool closing_ = false;
};

}  // namespace sprout
