#pragma once

#include "engine/Component.h"
#include "lua/Value.h"

namespace sprout {

// A flag and any script value kept on an effect node for the scripts.
class EffectParameter : public engine::Component {
 public:
  bool die = false;
  lua::Value parameter;
};

}  // namespace sprout
