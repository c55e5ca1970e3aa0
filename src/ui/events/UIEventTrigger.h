#pragma once

#include <optional>

#include "engine/Object.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/ScrollRect.h"
#include "scripting/UIEvent.h"

namespace sprout::Game {

// Forwards the node's pointer events to script events, created on first read. Drags also go to
// the nearest scroll view above, first, so an item inside a list does not stop the list scrolling.
class UIEventTrigger : public engine::EventTrigger {
 public:
  // The node's trigger, added when it has none.
  static UIEventTrigger* Get(engine::Node* go);

  engine::Ref<engine::ScrollRect> scrollRect;
  std::optional<UIEvent> mOnClick, mOnDown, mOnUp, mOnEnter, mOnExit, mOnBeginDrag, mOnDrag, mOnEndDrag;

  UIEvent& onClick() { return Lazy(mOnClick); }
  UIEvent& onDown() { return Lazy(mOnDown); }
  UIEvent& onUp() { return Lazy(mOnUp); }
  UIEvent& onEnter() { return Lazy(mOnEnter); }
  UIEvent& onExit() { return Lazy(mOnExit); }
  UIEvent& onBeginDrag() { return Lazy(mOnBeginDrag); }
  UIEvent& onDrag() { return Lazy(mOnDrag); }
  UIEvent& onEndDrag() { return Lazy(mOnEndDrag); }

  void OnPointerClick(engine::PointerEventData& e) override { Raise(mOnClick, e); }
  void OnPointerDown(engine::PointerEventData& e) override { Raise(mOnDown, e); }
  void OnPointerUp(engine::PointerEventData& e) override { Raise(mOnUp, e); }
  void OnPointerEnter(engine::PointerEventData& e) override { Raise(mOnEnter, e); }
  void OnPointerExit(engine::PointerEventData& e) override { Raise(mOnExit, e); }
  void OnBeginDrag(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
  void OnEndDrag(engine::PointerEventData& e) override;

 private:
  static UIEvent& Lazy(std::optional<UIEvent>& slot) {
    if (!slot) slot.emplace();
    return *slot;
  }
  static void Raise(const std::optional<UIEvent>& event, engine::PointerEventData& e);
};

}  // namespace sprout::Game
