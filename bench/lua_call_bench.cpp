// LuaManager.CallFunction of a global taking two numbers against calling the same function
// with lua_pcall directly, in the same run. Target: a ratio of at most 1.5.
#include <chrono>
#include <cstdio>

#include "boot/ClientWiring.h"
#include "boot/Main.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "scripting/LuaManager.h"

using Clock = std::chrono::steady_clock;

static double NanosPerCall(Clock::duration elapsed, int calls) {
  return std::chrono::duration<double, std::nano>(elapsed).count() / calls;
}

int main() {
  constexpr int kCalls = 1000000;
  sprout::engine::Log::Instance().SetStderr(false);
  sprout::WireClient();
  // As in the client, the manager sits on the node of Main (never started here: no frames run).
  auto* node = sprout::engine::Node::Create("Bench");
  node->AddComponent<sprout::Main>();
  auto* manager = node->AddComponent<sprout::LuaManager>();
  manager->DoString("function Add(a, b) return a + b end");
  lua_State* L = manager->GetLuaState()->L();

  double sink = 0;
  auto direct = [&] {
    auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      lua_getfield(L, LUA_GLOBALSINDEX, "Add");
      lua_pushnumber(L, i);
      lua_pushnumber(L, 2);
      lua_pcall(L, 2, 1, 0);
      sink += lua_tonumber(L, -1);
      lua_pop(L, 1);
    }
    return Clock::now() - start;
  };
  auto managed = [&] {
    auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) sink += manager->CallFunction("Add", double(i), 2.0).Number();
    return Clock::now() - start;
  };
  // Warm both paths up, then take the best of seven rounds each (a loaded machine is noisy).
  direct();
  managed();
  double best_direct = 1e300, best_managed = 1e300;
  for (int round = 0; round < 7; ++round) {
    best_direct = std::min(best_direct, NanosPerCall(direct(), kCalls));
    best_managed = std::min(best_managed, NanosPerCall(managed(), kCalls));
  }
  std::printf("CallFunction(\"Add\", a, b): %.1f ns/call\n", best_managed);
  std::printf("lua_pcall directly:        %.1f ns/call\n", best_direct);
  std::printf("ratio CallFunction / lua_pcall: %.2f (target <= 1.5)%s\n", best_managed / best_direct,
              sink == 0 ? " " : "");
  return 0;
}
