/*
 * Finds components by their script class name, publishes them in a Lua table and makes models
 * clickable. Registration first gathers nodes through FindChildrenByName, then looks up one
 * component on each with FindComponentByTypeName and writes the result through the Lua stack. The
 * click setup is separate and works on a model node and a camera node.
 */
#include "engine/Node.h"
#include "engine/physics/PhysicsRaycaster.h"
#include "lua/ClassInfo.h"
#include "lua/Function.h"
#include "ui/events/UIEventClickTrigger.h"
#include "util/HelperUtil.h"

namespace sprout {

namespace {

// A class's script name matches with or without its table prefix ("Game.UIEventTrigger").
bool NameMatches(const std::string& registered, const std::string& wanted) {
  if (registered == wanted) return true;
  // Only the text after the last dot is compared, and as a whole: "Game.UIEventTrigger" matches
  // "UIEventTrigger" but not "Trigger".
  auto dot = registered.rfind('.');
  return dot != std::string::npos && registered.compare(dot + 1, std::string::npos, wanted) == 0;
}

}  // namespace

engine::Component* HelperUtil::FindComponentByTypeName(const engine::Node& node, const std::string& typeName) {
  // Component order decides: the first one whose class or base matches wins, even if a later one
  // matches exactly.
  for (const auto& c : node.Components()) {
    if (c->IsDestroying()) continue;
    // An unregistered type yields null here, so the loop body never runs and the component is
    // passed over.
    for (const lua::ClassInfo* info = lua::FindClassByType(typeid(*c)); info; info = info->base)
      if (NameMatches(info->name, typeName)) return c.get();
  }
  return nullptr;
}

bool HelperUtil::RegisterAllChildrenComponent(const std::optional<std::string>& childs, engine::Node* parent,
                                              const std::string& component, bool isGrandson, const lua::Table& tb) {
  std::vector<engine::Node*> children;
  FindChildrenByName(childs, parent, isGrandson, children);
  lua_State* L = tb.Reference().MainThread();
  if (!L || tb.Empty()) throw std::invalid_argument("RegisterAllChildrenComponent: tb is not a table");
  // The saved height lets the end of the method drop the table and leave the stack as it was
  // found.
  int top = lua_gettop(L);
  tb.Reference().Push(L);
  for (engine::Node* child : children) {
    engine::Component* found = FindComponentByTypeName(*child, component);
    // A child named "Icon" is stored under "mIcon"; if two found children share a name, the later
    // one overwrites the earlier.
    lua::Push(L, "m" + child->Name());
    if (found) lua::Push(L, found);
    else lua_pushnil(L);
    // Key and value sit above the table, which puts it at -3; the call pops both, so the table is
    // on top again for the next child. Storing nil also clears an older entry under that key.
    lua_settable(L, -3);
  }
  lua_settop(L, top);
  return true;
}

bool HelperUtil::RegisterChildrenComponent(const std::optional<std::string>& childs, engine::Node* parent,
                                           const std::string& component, const lua::Table& tb) {
  return RegisterAllChildrenComponent(childs, parent, component, true, tb);
}

void HelperUtil::OnAddModelClick(engine::Node* model, engine::Node* camera, engine::Vector3 center, engine::Vector3 size,
                                 Completion action) {
  if (!model || !camera) return;
  // An existing trigger is initialised again, so repeated calls replace its box and action and do
  // not stack triggers.
  auto* click = model->GetComponent<UIEventClickTrigger>();
  if (!click) click = model->AddComponent<UIEventClickTrigger>();
  click->OnInit(center, size, std::move(action));
  if (!camera->GetComponent<engine::PhysicsRaycaster>()) camera->AddComponent<engine::PhysicsRaycaster>();
}

}  // namespace sprout
