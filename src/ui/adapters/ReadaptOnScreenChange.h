#pragma once

#include <functional>

#include "engine/Component.h"

namespace sprout {

// Runs an adapter again each time the device's screen changes, for as long as the adapter lives
// and is not being destroyed: the listener goes with it, so a screen change never reaches a freed
// adapter.
class ReadaptOnScreenChange {
 public:
  ReadaptOnScreenChange() = default;
  ReadaptOnScreenChange(const ReadaptOnScreenChange&) = delete;
  ReadaptOnScreenChange& operator=(const ReadaptOnScreenChange&) = delete;
  ~ReadaptOnScreenChange();

  void Listen(engine::Component& adapter, std::function<void()> readapt);

 private:
  int listener_ = 0;
};

}  // namespace sprout
