#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "lua/Callback.h"

namespace sprout {

// The arguments of one dispatched event, and a listener of named events.
using EventArgs = std::vector<lua::Value>;
using EventListener = lua::Callback<void(const EventArgs&)>;

// The callbacks registered under one event name. Adding and removing are atomic; Execute calls a
// snapshot, so a callback may add or remove callbacks while it runs.
class EventHandler {
 public:
  EventHandler(std::string eventType, EventListener callBackFun);

  const std::string EventType;

  void add(EventListener callBackFun);
  void remove(const EventListener& callBackFun);
  bool Empty() const;
  void Execute(const EventArgs& args) const;

 private:
  mutable std::mutex mutex_;
  std::vector<EventListener> callBackFun_;
};

}  // namespace sprout
