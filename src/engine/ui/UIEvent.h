#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace sprout::engine {

// A multicast event of the UI widgets (a button's click, a scroll view's value change).
// Listeners added or removed while the event runs take effect from the next Invoke.
template <typename... Args>
class UIEvent {
 public:
  using Listener = std::function<void(Args...)>;

  int AddListener(Listener listener) {
    listeners_.push_back({nextId_, std::move(listener)});
    return nextId_++;
  }
  void RemoveListener(int id) { std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; }); }
  // Removes every listener the predicate picks; lets a binding remove by its own equality.
  template <typename P>
  void RemoveListenerIf(P&& pick) {
    std::erase_if(listeners_, [&](const Entry& e) { return pick(e.listener); });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  size_t ListenerCount() const { return listeners_.size(); }

  void Invoke(Args... args) const {
    auto snapshot = listeners_;
    for (auto& e : snapshot)
      if (e.listener) e.listener(args...);
  }

 private:
  struct Entry {
    int id;
    Listener listener;
  };
  std::vector<Entry> listeners_;
  int nextId_ = 1;
};

}  // namespace sprout::engine
