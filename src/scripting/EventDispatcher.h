#pragma once

#include <map>
#include <memory>
#include <string>

#include "scripting/EventHandler.h"

namespace sprout {

// The one name-keyed event dispatcher (connection events travel under "NetworkEventKey").
// The name table is not locked: handlers are registered on the main thread before the network
// starts; the handlers themselves add and remove callbacks atomically.
class EventDispatcher {
 public:
  static EventDispatcher& Instance();

  void AddEventListener(const std::string& eventType, EventListener callBackFun);
  void DispatcherEvent(const std::string& eventType, const EventArgs& args);
  // Drops the name's handler with all its callbacks.
  void RemoveEventListener(const std::string& eventType);
  // Removes one callback; the handler stays, even when empty.
  void RemoveEventListener(const std::string& eventType, const EventListener& callBackFun);
  bool HasEventListener(const std::string& eventType) const;

 private:
  std::map<std::string, std::shared_ptr<EventHandler>> handlers_;
};

}  // namespace sprout
