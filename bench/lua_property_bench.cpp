// A registered read/write property read and written from a script against a plain Lua table
// field, in the same run.
#include <chrono>
#include <cstdio>
#include <string>

#include "lua/Class.h"
#include "lua/State.h"

using Clock = std::chrono::steady_clock;

namespace {

struct Counter {
  double value = 0;
  double Value() const { return value; }
  void SetValue(double v) { value = v; }
};

// Seconds for the chunk, which runs `accesses` reads and as many writes.
double Time(lua_State* L, const std::string& chunk) {
  luaL_loadstring(L, chunk.c_str());
  auto start = Clock::now();
  if (lua_pcall(L, 0, 0, 0) != 0) std::printf("bench script failed: %s\n", lua_tostring(L, -1));
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  constexpr int kLoops = 1000000;  // each loop reads once and writes once
  sprout::lua::State state;
  state.OpenStandardLibraries();
  lua_State* L = state.L();
  sprout::lua::Class<Counter>(L, "Counter")
      .Property("Value", &Counter::Value, &Counter::SetValue)
      .Field("value", &Counter::value);
  Counter counter;
  sprout::lua::Push(L, &counter);
  lua_setglobal(L, "counter");
  lua_newtable(L);
  lua_setglobal(L, "plain");
  const std::string n = std::to_string(kLoops);
  Time(L, "plain.value = 0; for i = 1, 1000 do plain.value = plain.value + 1 end");

  double best_property = 1e300, best_field = 1e300, best_table = 1e300;
  for (int round = 0; round < 3; ++round) {
    best_property = std::min(best_property, Time(L, "for i = 1, " + n + " do counter.Value = counter.Value + 1 end"));
    best_field = std::min(best_field, Time(L, "for i = 1, " + n + " do counter.value = counter.value + 1 end"));
    best_table = std::min(best_table, Time(L, "plain.value = 0; for i = 1, " + n + " do plain.value = plain.value + 1 end"));
  }
  double accesses = 2.0 * kLoops;
  auto ns = [&](double seconds) { return seconds * 1e9 / accesses; };
  std::printf("registered property (getter/setter): %.1f ns/access\n", ns(best_property));
  std::printf("registered field:                    %.1f ns/access\n", ns(best_field));
  std::printf("plain Lua table field:               %.2f ns/access\n", ns(best_table));
  std::printf("ratio property / table field: %.1f, field / table field: %.1f\n", best_property / best_table,
              best_field / best_table);
  return counter.value > 0 ? 0 : 1;
}
