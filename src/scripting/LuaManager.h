#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/LuaHost.h"
#include "engine/Component.h"
#include "engine/MainThreadQueue.h"
#include "lua/Errors.h"
#include "lua/LuaLoop.h"
#include "lua/Stack.h"
#include "lua/State.h"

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
  lua::Value CallFunction(const std::string& funcName, const A&... args) {
    static_assert(sizeof...(A) <= kMaxArguments, "CallFunction takes at most nine arguments");
    if (!PushGlobalFunction(funcName)) return {};
    lua_State* L = lua->L();
    int top = lua_gettop(L) - 1;
    try {
      (lua::Push(L, args), ...);
    } catch (const std::exception& e) {
      lua_settop(L, top);
      lua::ReportScriptError(funcName, e.what());
      return {};
    }
    return CallPushed(funcName, int(sizeof...(A)));
  }
  lua::Value CallFunction(const std::string& funcName, const std::vector<lua::Value>& args);
  // Main's calls by name (life events, back key).
  void CallFunction(const std::string& name, const std::vector<LuaHost::Argument>& args) override;

  double UsedTotal();
  void LuaGC() override;
  void Close() override;

  // Appends a dated record to the data folder's file `fileName` ("/vk_exception.bytes"),
  // deleting the file first when it has grown past 10240 bytes.
  static void CreateExceptionFile(const std::string& fileName, const std::string& errorStr);

  void OnDestroy() override;

  // Lets Main add a LuaManager at the hand-over; called once at start-up.
  static void InstallAsLuaHost();

 private:
  void OpenLibs();
  void StartMain();
  void Dispose();
  bool PushGlobalFunction(const std::string& name);
  lua::Value CallPushed(const std::string& name, int arguments);

  std::unique_ptr<lua::State> lua;
  engine::Ref<lua::LuaLoop> loop;
};

}  // namespace sprout
