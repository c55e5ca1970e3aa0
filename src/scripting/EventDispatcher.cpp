/*
 * Maps event names to shared handlers: the first listener for a name creates its handler, later
 * ones join it, and dispatching looks the name up and runs it.
 */
#include "scripting/EventDispatcher.h"

namespace sprout {

EventDispatcher& EventDispatcher::Instance() {
  static EventDispatcher dispatcher;
  return dispatcher;
}

// An empty listener under a new name still creates a handler, because only EventHandler::add drops
// it.
void EventDispatcher::AddEventListener(const std::string& eventType, EventListener callBackFun) {
  if (auto it = handlers_.find(eventType); it != handlers_.end()) it->second->add(std::move(callBackFun));
  else handlers_.emplace(eventType, std::make_shared<EventHandler>(eventType, std::move(callBackFun)));
}

void EventDispatcher::DispatcherEvent(const std::string& eventType, const EventArgs& args) {
  auto it = handlers_.find(eventType);
  if (it == handlers_.end() || it->second->Empty()) return;
  // Held by a copy: a callback may drop the name while the handler runs.
  std::shared_ptr<EventHandler> handler = it->second;
  handler->Execute(args);
}

void EventDispatcher::RemoveEventListener(const std::string& eventType) { handlers_.erase(eventType); }

void EventDispatcher::RemoveEventListener(const std::string& eventType, const EventListener& callBackFun) {
  if (auto it = handlers_.find(eventType); it != handlers_.end()) it->second->remove(callBackFun);
}

// Tells whether the name has a handler, not whether a callback is left in it; DispatcherEvent
// tests Empty() for that.
bool EventDispatcher::HasEventListener(const std::string& eventType) const { return handlers_.count(eventType) > 0; }

}  // namespace sprout
