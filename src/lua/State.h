#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lua/Lua.h"
#include "lua/ScriptLoader.h"

namespace sprout::lua {

// One Lua machine: owns the lua_State, knows which references are still alive, and carries the
// script loader's search path. Main thread only.
class State {
 public:
  State();
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  lua_State* L() const { return L_; }
  // The State that owns L (or one of its coroutines); null for a foreign machine.
  static State* From(lua_State* L);

  // A token that expires when this machine closes; references keep a weak copy of it.
  std::weak_ptr<void> AliveToken() const { return alive_; }

  ScriptLoader& Loader() { return loader_; }
  const ScriptLoader& Loader() const { return loader_; }

  // Registry slot of this machine's traceback handler (see ProtectedCall).
  int TracebackRef() const { return tracebackRef_; }

  // Standard libraries (LuaJIT's `bit` and `jit` among them) and the script loader.
  void OpenStandardLibraries();

  // Loads and runs a named script through the loader; false (and the error logged with its
  // traceback) when it cannot be found, compiled or run.
  bool DoFile(const std::string& name);
  // Runs source text as one chunk under `chunkName` (no "@" or "=" prefix needed).
  bool DoString(const std::string& source, const std::string& chunkName = "chunk");

  // Runs one full collection cycle.
  void CollectGarbage();
  // Kilobytes in use by the machine.
  double MemoryKilobytes() const;
  // Live entries of the registry's reference array, for leak checks.
  int ReferenceCount() const;

  // Whether native code is inside a call into this machine (a script is running, perhaps the
  // one asking): the machine must not be disposed then.
  bool InCall() const { return callDepth_ > 0; }

  // Marks one call from native code into the machine for as long as it lives.
  class CallScope {
   public:
    explicit CallScope(State* state) : state_(state) {
      if (state_) ++state_->callDepth_;
    }
    explicit CallScope(lua_State* L) : CallScope(From(L)) {}
    ~CallScope() {
      if (state_) --state_->callDepth_;
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    State* state_;
  };

 private:
  lua_State* L_;
  std::shared_ptr<void> alive_;
  ScriptLoader loader_;
  int tracebackRef_;
  int callDepth_ = 0;
};

}  // namespace sprout::lua
