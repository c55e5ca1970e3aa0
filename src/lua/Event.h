#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "lua/Callback.h"

namespace sprout::lua {

// A multicast event: listeners (script functions or native code) called in the order added.
// Copies share one listener list, so an event handed to a script and kept by a component is one
// event. Adding and removing are atomic; Invoke calls a snapshot, so a listener may change the
// list while it runs.
template <typename... A>
class Event {
 public:
  using Listener = Callback<void(A...)>;

  void AddListener(Listener listener) {
    if (!listener) return;
    std::lock_guard lock(impl_->mutex);
    impl_->listeners.push_back(std::move(listener));
  }
  void RemoveListener(const Listener& listener) {
    std::lock_guard lock(impl_->mutex);
    auto& list = impl_->listeners;
    if (auto it = std::find(list.begin(), list.end(), listener); it != list.end()) list.erase(it);
  }
  void RemoveAllListeners() {
    std::lock_guard lock(impl_->mutex);
    impl_->listeners.clear();
  }
  int GetListenerCount() const {
    std::lock_guard lock(impl_->mutex);
    return int(impl_->listeners.size());
  }
  void Invoke(A... args) const {
    std::vector<Listener> snapshot;
    {
      std::lock_guard lock(impl_->mutex);
      snapshot = impl_->listeners;
    }
    for (const auto& listener : snapshot) listener(args...);
  }

 private:
  struct Impl {
    mutable std::mutex mutex;
    std::vector<Listener> listeners;
  };
  std::shared_ptr<Impl> impl_ = std::make_shared<Impl>();
};

}  // namespace sprout::lua
