#pragma once

#include "engine/Component.h"
#include "engine/Object.h"

namespace sprout {

// Values a layout hands to the scripts on a node; the framework only creates it.
class UIParameter : public engine::Component {
 public:
  bool die = false;
  bool isBox = false;
  engine::Ref<engine::Object> parameter;
};

}  // namespace sprout
