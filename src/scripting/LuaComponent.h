#pragma once

#include <string>

#include "engine/Component.h"
#include "engine/Node.h"
#include "lua/ClassTables.h"
#include "lua/Function.h"

namespace sprout {

// A component whose behaviour is a bound Lua table: its life events call the table's functions
// ("Awake", "Start", "OnEnable", "OnDisable", "OnDestroy", "OnLayer") with the table and this
// component. The base of every screen.
class LuaComponent : public engine::Component {
 public:
  static constexpr float kRebindStartDelay = 0.2f;

  // The bound instance table, or empty.
  lua::Table mTable;

  // Binds a new instance of `tableClass` (made by its "New") to a component of `type` on `go`,
  // re-using (and first destroying the old binding of) one that exists. Empty when the class has
  // no "New" or it returns no table.
  static lua::Table Add(lua::ClassRef type, engine::Node& go, const lua::Table& tableClass);
  // The bound table of the component of `type` on `go` whose instance was made from `table`.
  static lua::Table Get(lua::ClassRef type, engine::Node& go, const lua::Table& table);

  void CallLuaFunction(const std::string& functionName);
  // Runs the start handler once, 0.2 seconds of scaled time from now.
  void InvokeStart();

  virtual void OnAwake();
  void Start() override;
  void OnDestroy() override;
  void OnEnable() override;
  void OnDisable() override;
  // Drawing order changed (UI layers).
  virtual void OnLayer();
};

}  // namespace sprout
