/*
 * Keeps callbacks in the order they were added, behind a mutex that is held for changing or
 * copying the list but not while callbacks run.
 */
#include "scripting/EventHandler.h"

#include <algorithm>

namespace sprout {

EventHandler::EventHandler(std::string eventType, EventListener callBackFun) : EventType(std::move(eventType)) {
  add(std::move(callBackFun));
}

void EventHandler::add(EventListener callBackFun) {
  if (!callBackFun) return;
  std::lock_guard lock(mutex_);
  callBackFun_.push_back(std::move(callBackFun));
}

void EventHandler::remove(const EventListener& callBackFun) {
  std::lock_guard lock(mutex_);
  // Like removing from a multicast delegate: the last matching entry goes.
  auto it = std::find(callBackFun_.rbegin(), callBackFun_.rend(), callBackFun);
  // A reverse iterator's base() lies one element after it, hence the next. Removing A from A, B, A
  // finds index 2, and next(it).base() is index 2 as well.
  if (it != callBackFun_.rend()) callBackFun_.erase(std::next(it).base());
}

bool EventHandler::Empty() const {
  std::lock_guard lock(mutex_);
  return callBackFun_.empty();
}

void EventHandler::Execute(const EventArgs& args) const {
  std::vector<EventListener> snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot = callBackFun_;
  }
  // A callback removed during this loop still runs if the copy holds it.
  for (const auto& callback : snapshot) callback(args);
}

}  // namespace sprout
