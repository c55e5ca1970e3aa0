// A registered read/write property read and written from a script against its fair peer, a
// userdata whose hand-written C __index and __newindex serve the same field, in the same run.
#include <chrono>
#include <cstdio>
#include <cstring>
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

// The peer: what a binding written by hand for this one field would do.
int HandIndex(lua_State* L) {
  auto* value = static_cast<double*>(lua_touserdata(L, 1));
  const char* key = lua_tostring(L, 2);
  if (key && std::strcmp(key, "value") == 0) {
    lua_pushnumber(L, *value);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int HandNewIndex(lua_State* L) {
  auto* value = static_cast<double*>(lua_touserdata(L, 1));
  const char* key = lua_tostring(L, 2);
  if (!key || std::strcmp(key, "value") != 0) return luaL_error(L, "no field %s", key ? key : "?");
  *value = luaL_checknumber(L, 3);
  return 0;
}

void PushHandWritten(lua_State* L) {
  *static_cast<double*>(lua_newuserdata(L, sizeof(double))) = 0;
  lua_newtable(L);
  lua_pushcfunction(L, HandIndex);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, HandNewIndex);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, -2);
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
  PushHandWritten(L);
  lua_setglobal(L, "hand");
  const std::string n = std::to_string(kLoops);
  Time(L, "for i = 1, 1000 do hand.value = hand.value + 1 end");

  double best_property = 1e300, best_field = 1e300, best_hand = 1e300;
  for (int round = 0; round < 3; ++round) {
    best_property = std::min(best_property, Time(L, "for i = 1, " + n + " do counter.Value = counter.Value + 1 end"));
    best_field = std::min(best_field, Time(L, "for i = 1, " + n + " do counter.value = counter.value + 1 end"));
    best_hand = std::min(best_hand, Time(L, "for i = 1, " + n + " do hand.value = hand.value + 1 end"));
  }
  double accesses = 2.0 * kLoops;
  auto ns = [&](double seconds) { return seconds * 1e9 / accesses; };
  std::printf("registered property (getter/setter): %.1f ns/access\n", ns(best_property));
  std::printf("registered field:                    %.1f ns/access\n", ns(best_field));
  std::printf("hand-written C __index/__newindex:   %.1f ns/access\n", ns(best_hand));
  std::printf("ratio property / hand-written: %.2f, field / hand-written: %.2f\n", best_property / best_hand,
              best_field / best_hand);
  return counter.value > 0 ? 0 : 1;
}
