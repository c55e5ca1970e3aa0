/*
 * Looks the manager up on every click, so clicks without one do nothing.
 */
#include "ui/events/UIClickSound.h"

#include "scripting/LuaManager.h"

namespace sprout {

void UIClickSound::OnPointerClick(engine::PointerEventData&) {
  if (LuaManager* manager = LuaManager::Instance()) manager->CallFunction("OnButtonClick");
}

}  // namespace sprout
