#pragma once

#include <optional>

#include "engine/Component.h"
#include "lua/State.h"

namespace sprout::lua {

// The frame beat: each frame it calls the script's global `Update(deltaTime)`, then in the late
// phase `LateUpdate()`, and on each fixed step `FixedUpdate(fixedDeltaTime)`, each only when the
// script defines it (looked up every time, so a script may define or drop one at any moment). An
// error in a beat is logged with its traceback and the next beat runs as usual.
class LuaLoop : public engine::Component {
 public:
  void SetState(State* state) { state_ = state; }
  State* GetState() const { return state_; }

  void Update() override;
  void LateUpdate() override;
  void FixedUpdate() override;

 private:
  void Beat(const char* function, std::optional<float> argument);

  State* state_ = nullptr;
};

}  // namespace sprout::lua
