#pragma once

#include <chrono>
#include <cstdint>

namespace sprout::engine {
class WebRequest;
}

namespace sprout {

// What every fetch of a list or a signature is held to, from the build
// settings: a size cap and an overall deadline, so neither a huge answer nor a
// steady trickle can hold the start.
struct ListLimits {
  static uint64_t MaxBytes();
  static std::chrono::milliseconds Deadline();
  static void Apply(engine::WebRequest &request);
};

} // namespace sprout
