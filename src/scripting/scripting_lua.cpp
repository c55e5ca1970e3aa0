#include "scripting/scripting_lua.h"
#include "lua/Class.h"
#include "lua/Event.h"
#include "scripting/EventDispatcher.h"
#include "scripting/LuaComponent.h"
#include "scripting/LuaManager.h"
#include "scripting/UIEvent.h"

namespace sprout {

void RegisterScriptingLua(lua_State* L) {
  lua::Class<lua::State>(L, "LuaState").Property("memory", &lua::State::MemoryKilobytes);

  lua::Class<LuaManager, engine::Component>(L, "LuaManager")
      .StaticProperty("Instance", &LuaManager::Instance)
      .Method("GetLuaState", &LuaManager::GetLuaState)
      .Method("InitStart", &LuaManager::InitStart)
      .StaticMethod("CreateExceptionFile", &LuaManager::CreateExceptionFile)
      .Method("UsedTotal", &LuaManager::UsedTotal)
      .Method("DoFile", &LuaManager::DoFile)
      .Method("DoString", &LuaManager::DoString)
      // CallFunction(name, ...): the arguments after the name, at most nine.
      .Method("CallFunction",
              [](LuaManager& self, const std::string& name, lua_State* L) {
                std::vector<lua::Value> args;
                // Slot 1 holds the manager and slot 2 the function name, so the extra arguments
                // start at 3. CallFunction("f", 10, 20) has a stack top of 4 and collects slots 3
                // and 4; without extras the loop does not run and args stays empty.
                for (int i = 3; i <= lua_gettop(L); ++i) args.push_back(lua::Value::FromStack(L, i));
                return self.CallFunction(name, args);
              })
      .Method("LuaGC", &LuaManager::LuaGC)
      .Method("Close", &LuaManager::Close);

  lua::Class<LuaComponent, engine::Component>(L, "LuaComponent")
      .StaticMethod("Add", &LuaComponent::Add)
      .StaticMethod("Get", &LuaComponent::Get)
      .Method("CallLuaFunction", &LuaComponent::CallLuaFunction)
      .Method("InvokeStart", &LuaComponent::InvokeStart)
      .Field("mTable", &LuaComponent::mTable);

  lua::Class<EventHandler>(L, "EventHandler")
      .ReadOnly("EventType", &EventHandler::EventType)
      .Method("Execute", &EventHandler::Execute);
  lua::Class<EventDispatcher>(L, "EventDispatcher")
      .StaticProperty("Instance", [] { return &EventDispatcher::Instance(); })
      .Method("AddEventListener", &EventDispatcher::AddEventListener)
      .Method("DispatcherEvent",
              [](EventDispatcher& d, const std::string& name, std::optional<EventArgs> args) {
                // Scripts may leave out the arguments; listeners then get a default-constructed
                // EventArgs.
                d.DispatcherEvent(name, args.value_or(EventArgs{}));
              })
      // RemoveEventListener(name) drops the name; RemoveEventListener(name, fn) one callback.
      .Method("RemoveEventListener",
              [](EventDispatcher& d, const std::string& name, EventListener callBackFun) {
                // An empty callback selects the overload that takes just the name.
                if (callBackFun) d.RemoveEventListener(name, callBackFun);
                else d.RemoveEventListener(name);
              })
      .Method("HasEventListener", &EventDispatcher::HasEventListener);

  using ScriptEvent = lua::Event<lua::Value>;
  lua::Class<ScriptEvent>(L, "ScriptEvent")
      .Method("AddListener", &ScriptEvent::AddListener)
      .Method("RemoveListener", &ScriptEvent::RemoveListener)
      .Method("RemoveAllListeners", &ScriptEvent::RemoveAllListeners)
      .Method("GetListenerCount", &ScriptEvent::GetListenerCount)
      .Method("Invoke", &ScriptEvent::Invoke);
  // Naming ScriptEvent as the base gives this class the listener methods bound above.
  lua::Class<Game::UIEvent, ScriptEvent>(L, "Game.UIEvent").Constructor<>();
}

}  // namespace sprout
