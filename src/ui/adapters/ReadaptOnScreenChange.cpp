/*
 * Ties one screen-change listener to its owner's lifetime; a listener_ of 0 means none is
 * registered, and a second Listen is ignored.
 */
#include "ui/adapters/ReadaptOnScreenChange.h"

#include <utility>

#include "engine/Screen.h"

namespace sprout {

ReadaptOnScreenChange::~ReadaptOnScreenChange() {
  if (listener_) engine::Screen::RemoveChangeListener(listener_);
}

void ReadaptOnScreenChange::Listen(engine::Component& adapter, std::function<void()> readapt) {
  if (listener_) return;
  listener_ = engine::Screen::AddChangeListener([&adapter, readapt = std::move(readapt)] {
    if (!adapter.IsDestroying()) readapt();
  });
}

}  // namespace sprout
