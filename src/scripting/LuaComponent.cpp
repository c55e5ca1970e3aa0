/*
 * Ties script tables to components on nodes. Add makes an instance through the class table's New,
 * binds it and runs its Awake, while Get finds a bound instance again by its metatable. Life
 * events go through CallLuaFunction, which does nothing while no table is bound or the table lacks
 * the function.
 */
#include "scripting/LuaComponent.h"

#include "engine/Routine.h"
#include "lua/Errors.h"
#include "lua/Stack.h"

namespace sprout {

// Components of `type` on `go` that are LuaComponents, in the node's order.
static std::vector<LuaComponent*> ComponentsOfType(const lua::ClassInfo* type, engine::Node& go) {
  std::vector<LuaComponent*> found;
  for (const auto& c : go.Components()) {
    // Components already being destroyed are passed over, so Add does not rebind one that is about
    // to go.
    if (c->IsDestroying() || !type->fromObject || !type->fromObject(c.get())) continue;
    if (auto* lc = dynamic_cast<LuaComponent*>(c.get())) found.push_back(lc);
  }
  return found;
}

lua::Table LuaComponent::Add(lua::ClassRef type, engine::Node& go, const lua::Table& tableClass) {
  if (!type.info->IsA(&lua::InfoOf<LuaComponent>()))
    throw lua::Error(type.info->name + " is not a LuaComponent type");
  lua::Function create = tableClass.GetFunction("New");
  if (!create) return {};
  lua::Value made = create.Call("LuaComponent.Add", tableClass);
  // Tested before the old binding is touched: if New returns no table, an existing component keeps
  // its instance.
  if (!made.IsReference() || made.Reference().Type() != LUA_TTABLE) return {};

  std::vector<LuaComponent*> existing = ComponentsOfType(type.info, go);
  LuaComponent* component = existing.empty() ? nullptr : existing.front();
  bool rebound = component != nullptr;
  if (rebound) {
    // Called directly to end the old table's binding; the component stays on the node and takes
    // the new table below.
    component->OnDestroy();
  } else {
    if (!type.info->addComponent) throw lua::Error(type.info->name + " cannot be added from a script");
    component = dynamic_cast<LuaComponent*>(type.info->addComponent(go));
    if (!component) return {};
  }
  component->mTable = lua::Table(made.Reference());
  component->OnAwake();
  if (rebound) component->InvokeStart();
  return component->mTable;
}

lua::Table LuaComponent::Get(lua::ClassRef type, engine::Node& go, const lua::Table& table) {
  lua_State* L = table.Reference().MainThread();
  if (!L) return {};
  for (LuaComponent* component : ComponentsOfType(type.info, go)) {
    if (component->mTable.Empty()) continue;
    component->mTable.Reference().Push(L);
    bool match = false;
    // An instance matches when its metatable is `table` itself, compared raw. Without a metatable
    // nothing is pushed, so the two extra values are popped only in this branch.
    if (lua_getmetatable(L, -1)) {
      table.Reference().Push(L);
      match = lua_rawequal(L, -1, -2);
      lua_pop(L, 2);
    }
    lua_pop(L, 1);
    if (match) return component->mTable;
  }
  return {};
}

void LuaComponent::CallLuaFunction(const std::string& functionName) {
  if (mTable.Empty()) return;
  lua::Function function = mTable.GetFunction(functionName);
  if (!function) return;
  // Keep the table alive through the call even if the function unbinds it.
  lua::Table self = mTable;
  function.Call(functionName, self, this);
}

void LuaComponent::InvokeStart() {
  // The component is a parameter, not a capture, because the coroutine frame keeps parameters
  // while the temporary lambda is gone after the first suspension.
  StartRoutine([](LuaComponent* self) -> engine::Routine {
    engine::WaitSeconds delay{kRebindStartDelay};
    co_await delay;
    self->Start();
  }(this));
}

void LuaComponent::OnAwake() { CallLuaFunction("Awake"); }
void LuaComponent::Start() { CallLuaFunction("Start"); }
void LuaComponent::OnEnable() { CallLuaFunction("OnEnable"); }
void LuaComponent::OnDisable() { CallLuaFunction("OnDisable"); }
void LuaComponent::OnLayer() { CallLuaFunction("OnLayer"); }

void LuaComponent::OnDestroy() {
  CallLuaFunction("OnDestroy");
  // Cleared after the handler has run, since the call above needs the table to find it.
  mTable = {};
}

}  // namespace sprout
