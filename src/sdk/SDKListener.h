#pragma once

#include <string>

#include "engine/Component.h"

namespace sprout {

// Receives the native SDK's messages (on the main thread) and hands them to the script's
// "SDKReceiveListener". Added by Main to its persistent object.
class SDKListener : public engine::Component {
 public:
  // Dropped when empty or before the scripts have started.
  void OnReceiveSDK(const std::string& jsonData);
};

}  // namespace sprout
