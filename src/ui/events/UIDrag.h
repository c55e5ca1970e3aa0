#pragma once

#include "engine/Component.h"
#include "engine/ui/EventHandlers.h"
#include "lua/Callback.h"

namespace sprout {

// Forwards the node's drags to three single callbacks.
class UIDrag : public engine::Component,
               public engine::IBeginDragHandler,
               public engine::IDragHandler,
               public engine::IEndDragHandler {
 public:
  using Action = lua::Callback<void(const engine::PointerEventData&)>;

  // The node's UIDrag, added when it has none.
  static UIDrag* Get(engine::Node* go);

  Action OnBeginEvent;
  Action OnDragEvent;
  Action OnEndEvent;

  void OnBeginDrag(engine::PointerEventData& e) override { OnBeginEvent(e); }
  void OnDrag(engine::PointerEventData& e) override { OnDragEvent(e); }
  void OnEndDrag(engine::PointerEventData& e) override { OnEndEvent(e); }
};

}  // namespace sprout
