/*
 * Packs a code and an optional text into event arguments; without a text the list has one element,
 * so listeners must check its size.
 */
#include "net/NetworkEvents.h"

#include "net/Protocal.h"
#include "scripting/EventDispatcher.h"

namespace sprout {

void RaiseNetworkEvent(int32_t code, std::optional<std::string> text) {
  EventArgs args{lua::Value(int(code))};
  if (text) args.emplace_back(std::move(*text));
  EventDispatcher::Instance().DispatcherEvent(Protocal::NetworkEventKey, args);
}

}  // namespace sprout
