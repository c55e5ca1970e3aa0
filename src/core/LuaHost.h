#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace sprout::engine {
class Node;
}

namespace sprout {

// What Main needs from the Lua manager. The scripting side implements it on its manager component
// and installs the factory that adds one; Main only ever talks to this.
class LuaHost {
 public:
  using Argument = std::variant<bool, double, std::string>;
  using Factory = std::function<LuaHost*(engine::Node& node)>;

  // The live Lua manager, or null before the hand-over.
  static LuaHost* Instance() { return instance; }

  // The Lua manager on node, adding one through the installed factory when there is none; null
  // when no factory is installed.
  static LuaHost* GetOrAdd(engine::Node& node);
  static void SetFactory(Factory factory) { factory_ = std::move(factory); }

  // Calls the script's global function by name.
  virtual void CallFunction(const std::string& name, const std::vector<Argument>& args = {}) = 0;
  virtual void LuaGC() = 0;
  // Search path, main script and its entry function.
  virtual void InitStart() = 0;
  // Lets the script hear the quit, then disposes the machine.
  virtual void Close() = 0;

 protected:
  LuaHost() { instance = this; }
  virtual ~LuaHost() {
    if (instance == this) instance = nullptr;
  }

 private:
  static inline LuaHost* instance = nullptr;
  static inline Factory factory_;
};

}  // namespace sprout
