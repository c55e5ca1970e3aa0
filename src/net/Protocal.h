#pragma once

#include <cstdint>

namespace sprout {

// Connection event codes; the scripts receive these numbers unchanged.
struct Protocal {
  static constexpr const char* NetworkEventKey = "NetworkEventKey";
  static constexpr int32_t Connect = 100;
  static constexpr int32_t ConnectFail = 101;
  static constexpr int32_t Exception = 102;
  static constexpr int32_t Disconnect = 103;  // kept for the scripts; no connection raises it
  static constexpr int32_t SendFail = 104;
  static constexpr int32_t ReceiveFail = 105;
  static constexpr int32_t ConnectClose = 106;
};

}  // namespace sprout
